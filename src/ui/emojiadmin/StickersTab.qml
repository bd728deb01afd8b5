import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A server's stickers page: the count against the limit with the upload button, the note on
// pictures, and a grid of square tiles, each with its delete action. Stickers are not renamed.
// Nothing while the server is unknown.
Item {
    id: tab
    objectName: "stickersTab"
    property var appState: null
    property real guildId: 0

    GuildStickerListModel {
        id: stickers
        appState: tab.appState
        guildId: tab.guildId
    }

    // Picks a picture, then asks for the name; the form stays open with the failure in red.
    function upload() {
        const page = tab
        const model = stickers
        Dialogs.pickImage(page).then(picture => {
            if (!picture || !page || !page.visible || Kit.rootOf(page) === null)
                return
            Dialogs.showTextFormDialog(page, {
                label: "НАЗВАНИЕ",
                title: "Новый стикер",
                button: "Добавить",
                initial: EmojiAdminRules.stickerNameFromFile(picture.name),
                submit: text => Widgets.wait(model.add(text, picture.name, picture.bytes))
            })
        })
    }

    function remove(stickerId, name) {
        const page = tab
        const model = stickers
        Dialogs.confirm(page, EmojiAdminRules.stickerDeleteQuestion(name), "Удалить стикер",
                        "Удалить").then(yes => {
            if (yes && page && model)
                Widgets.guarded(page, () => Widgets.wait(model.remove(stickerId)))
        })
    }

    ColumnLayout {
        anchors.fill: parent
        visible: stickers.guildKnown
        spacing: 0

        SettingsTitle {
            title: stickers.title
            AppButton {
                objectName: "stickerUpload"
                text: "Загрузить стикер"
                enabled: stickers.canUpload
                icon.source: "qrc:/assets/icons/sticker.svg"
                icon.width: 18
                icon.height: 18
                onClicked: tab.upload()
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            text: "PNG, JPG, WebP или GIF. Картинка уменьшается до 320 px, анимированные — до 1 МБ."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }

        CenteredMessage {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: stickers.count === 0
            icon: "qrc:/assets/icons/sticker.svg"
            title: "Стикеров пока нет"
            subtitle: "Стикер отправляется отдельным сообщением кнопкой рядом со смайликом."
        }

        Item {
            id: gridArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: stickers.count > 0
            readonly property real tile: EmojiAdminRules.stickerTileSize(width)
            readonly property real spacing: EmojiAdminRules.stickerSpacing

            // Each cell holds a tile and the spacing to its right, so the grid reaches one
            // spacing past the area; that strip is always empty.
            GridView {
                id: grid
                width: EmojiAdminRules.stickerColumns * cellWidth
                height: parent.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                cellWidth: gridArea.tile + gridArea.spacing
                cellHeight: gridArea.tile + gridArea.spacing
                model: stickers
                delegate: Item {
                    id: cell
                    required property real stickerId
                    required property string name
                    required property string fileId
                    required property bool animated
                    width: grid.cellWidth
                    height: grid.cellHeight

                    Rectangle {
                        objectName: "stickerTile-" + cell.name
                        width: gridArea.tile
                        height: gridArea.tile
                        radius: 8
                        color: Theme.sidebar

                        CustomEmojiImage {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.verticalCenterOffset: -(nameText.height + 6) / 2
                            size: EmojiAdminRules.stickerImageSize(gridArea.tile)
                            fileId: cell.fileId
                            animated: cell.animated
                        }
                        Text {
                            id: nameText
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            anchors.bottomMargin: 6
                            text: cell.name
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            color: Theme.text
                            font.pixelSize: 12.5 * Theme.textScale
                        }
                        IconAction {
                            objectName: "stickerDelete-" + cell.name
                            anchors.top: parent.top
                            anchors.right: parent.right
                            anchors.topMargin: 2
                            anchors.rightMargin: 2
                            icon: "qrc:/assets/icons/delete.svg"
                            iconSize: 16
                            iconColor: Theme.red
                            tooltip: "Удалить"
                            onTapped: tab.remove(cell.stickerId, cell.name)
                        }
                    }
                }
            }
        }
    }
}
