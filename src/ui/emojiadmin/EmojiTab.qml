import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A server's custom emoji page: the count against the limit with the upload button, the note
// on pictures, and one row per emoji with rename and delete. Nothing while the server is
// unknown.
Item {
    id: tab
    objectName: "emojiTab"
    property var appState: null
    property real guildId: 0

    GuildEmojiListModel {
        id: emojis
        appState: tab.appState
        guildId: tab.guildId
    }

    // Picks a picture, then asks for the name; the form stays open with the failure in red.
    function upload() {
        const page = tab
        const model = emojis
        Dialogs.pickImage(page).then(picture => {
            // The page may have closed while the file was being chosen.
            if (!picture || !page || !page.visible || Kit.rootOf(page) === null)
                return
            Dialogs.showTextFormDialog(page, {
                label: "НАЗВАНИЕ (ЛАТИНИЦА, ЦИФРЫ, _)",
                title: "Новый эмодзи",
                subtitle: "Пишется в чате как :название:",
                button: "Добавить",
                initial: EmojiAdminRules.suggestEmojiName(picture.name),
                submit: text => Widgets.wait(model.add(text, picture.name, picture.bytes))
            })
        })
    }

    function rename(emojiId, name) {
        const model = emojis
        Dialogs.showTextFormDialog(tab, {
            label: "НАЗВАНИЕ",
            title: "Переименовать эмодзи",
            button: "Сохранить",
            initial: name,
            submit: text => Widgets.wait(model.rename(emojiId, text))
        })
    }

    function remove(emojiId, name) {
        const page = tab
        const model = emojis
        Dialogs.confirm(page, EmojiAdminRules.emojiDeleteQuestion(name), "Удалить эмодзи",
                        "Удалить").then(yes => {
            if (yes && page && model)
                Widgets.guarded(page, () => Widgets.wait(model.remove(emojiId)))
        })
    }

    ColumnLayout {
        anchors.fill: parent
        visible: emojis.guildKnown
        spacing: 0

        SettingsTitle {
            title: emojis.title
            AppButton {
                objectName: "emojiUpload"
                text: "Загрузить эмодзи"
                enabled: emojis.canUpload
                icon.source: "qrc:/assets/icons/add_reaction.svg"
                icon.width: 18
                icon.height: 18
                onClicked: tab.upload()
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            text: "PNG, JPG, WebP или GIF (анимированные тоже). Картинка уменьшается до 128 px, анимированные — до 512 КБ."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }

        CenteredMessage {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: emojis.count === 0
            icon: "qrc:/assets/icons/mood.svg"
            title: "Своих эмодзи пока нет"
            subtitle: "Загрузите картинку — и её можно будет вставлять в сообщения и реакции."
        }

        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: emojis.count > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: emojis
            delegate: Item {
                id: row
                required property real emojiId
                required property string name
                required property string fileId
                required property bool animated
                objectName: "emojiRow-" + name
                width: list.width
                height: 56

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 4
                    anchors.rightMargin: 4
                    spacing: 0
                    CustomEmojiImage {
                        Layout.preferredWidth: 32
                        Layout.preferredHeight: 32
                        size: 32
                        fileId: row.fileId
                        animated: row.animated
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        text: ":" + row.name + ":"
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textStrong
                        font.pixelSize: 15 * Theme.textScale
                        font.weight: Font.Medium
                    }
                    Text {
                        visible: row.animated
                        text: "GIF  "
                        textFormat: Text.PlainText
                        color: Theme.muted
                        font.pixelSize: 12 * Theme.textScale
                    }
                    IconAction {
                        objectName: "emojiRename-" + row.name
                        icon: "qrc:/assets/icons/edit.svg"
                        tooltip: "Переименовать"
                        onTapped: tab.rename(row.emojiId, row.name)
                    }
                    IconAction {
                        objectName: "emojiDelete-" + row.name
                        icon: "qrc:/assets/icons/delete.svg"
                        tooltip: "Удалить"
                        iconColor: Theme.red
                        onTapped: tab.remove(row.emojiId, row.name)
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 0.5
                    color: Theme.divider
                }
            }
        }
    }
}
