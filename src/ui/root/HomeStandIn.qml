import QtQuick
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// A plain summary of the signed-in account until the real home screen exists.
Rectangle {
    id: home
    property var appState

    color: Theme.chat

    Column {
        anchors.centerIn: parent
        spacing: 10

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Вы вошли как " + (home.appState ? home.appState.myName : "")
            textFormat: Text.PlainText
            color: Theme.textStrong
            font.pixelSize: 20
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: home.appState && home.appState.connection === 2 ? "Подключено" : "Подключение…"
            color: Theme.muted
            font.pixelSize: 14
        }
        Repeater {
            model: home.appState ? home.appState.guildSummaries : []
            delegate: Text {
                required property var modelData
                anchors.horizontalCenter: parent.horizontalCenter
                text: modelData.name + (modelData.mentions > 0 ? "  (" + modelData.mentions + ")" : "")
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 15
            }
        }
        Button {
            id: out
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Выйти"
            onClicked: home.appState.signOut()
            contentItem: Text {
                text: out.text
                color: Theme.text
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
            }
            background: Rectangle {
                implicitWidth: 96
                implicitHeight: 36
                radius: 12
                color: out.hovered ? Theme.hover : Theme.panel
            }
        }
    }
}
