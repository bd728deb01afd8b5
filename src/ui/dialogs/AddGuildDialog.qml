import QtQuick
import Orvell
import Orvell.Base

// Create a server or join one: closes with "create" or "join".
AppDialog {
    id: dialog
    objectName: "addGuildDialog"
    title: "Добавить сервер"
    subtitle: "Создайте своё место для общения с друзьями или присоединитесь к существующему."

    Column {
        width: parent.width
        spacing: 10

        OptionCard {
            objectName: "addGuildCreate"
            width: parent.width
            icon: "qrc:/assets/icons/plus.svg"
            title: "Создать сервер"
            subtitle: "Новый сервер, где вы владелец"
            onTapped: dialog.done("create")
        }
        OptionCard {
            objectName: "addGuildJoin"
            width: parent.width
            icon: "qrc:/assets/icons/login.svg"
            title: "Присоединиться"
            subtitle: "По коду приглашения от друга"
            onTapped: dialog.done("join")
        }
    }
}
