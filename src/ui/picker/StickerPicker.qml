import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The sticker picker: each server's stickers under its name, above and to the left of
// `anchor` (a point in the window). `result` holds { id, fileId, name, animated } once closed by
// a choice.
Popup {
    id: picker
    objectName: "stickerPicker"
    property var appState: null
    property point anchor
    property var result: undefined

    readonly property real screenWidth: parent ? parent.width : 0
    readonly property real screenHeight: parent ? parent.height : 0

    function pick(sticker) {
        if (!sticker || sticker.fileId === undefined)
            return
        result = sticker
        close()
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: Math.min(420, screenWidth - 16)
    height: Math.min(420, screenHeight - 16)
    x: HomeLayout.fitPos(anchor.x - width, width, screenWidth)
    y: HomeLayout.fitPos(anchor.y - height - 8, height, screenHeight)
    transformOrigin: Popup.BottomRight

    Overlay.modal: Item {
        objectName: "stickers"
        Accessible.name: "stickers"
    }

    // Fixed durations.
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 140; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 140; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    StickerPickerModel {
        id: stickerModel
        appState: picker.appState
        viewWidth: list.width
    }

    background: Item {
        Elevation { anchors.fill: parent; radius: 8; depth: 16; strength: 0.3 }
        Rectangle { anchors.fill: parent; radius: 8; color: Theme.sidebar }
    }

    contentItem: Item {
        ListView {
            id: list
            objectName: "stickerList"
            anchors.fill: parent
            anchors.margins: 8
            visible: !stickerModel.empty
            clip: true
            model: stickerModel
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; width: 6 }

            readonly property real cellSize: stickerModel.cellSize

            delegate: Item {
                id: line
                required property int index
                required property bool header
                required property string title
                required property var cells
                width: ListView.view ? ListView.view.width : 0
                height: header ? 30 : list.cellSize

                Text {
                    visible: line.header
                    x: 4
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 6
                    width: parent.width - 8
                    text: line.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.muted
                    font.pixelSize: 11 * Theme.textScale
                    font.weight: Font.Bold
                    font.letterSpacing: 0.4
                }

                Repeater {
                    model: line.header ? [] : line.cells
                    delegate: Rectangle {
                        id: cell
                        required property int index
                        required property var modelData
                        objectName: "stickerCell-" + modelData.name
                        x: index * list.cellSize
                        width: list.cellSize
                        height: list.cellSize
                        radius: 8
                        color: cellArea.containsMouse ? Theme.hover : "transparent"

                        CustomEmojiImage {
                            anchors.centerIn: parent
                            size: Math.max(0, Math.min(84, list.cellSize - 12))
                            fileId: cell.modelData.fileId
                            animated: cell.modelData.animated
                        }
                        MouseArea {
                            id: cellArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: picker.pick(stickerModel.sticker(line.index, cell.index))
                        }
                        Loader {
                            active: cellArea.containsMouse
                            sourceComponent: AppToolTip {
                                visible: true
                                text: cell.modelData.name
                            }
                        }
                    }
                }
            }
        }

        Text {
            objectName: "stickerEmpty"
            visible: stickerModel.empty
            anchors.centerIn: parent
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Стикеров пока нет. Их добавляют в настройках сервера → «Стикеры»."
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 14 * Theme.textScale
        }
    }
}
