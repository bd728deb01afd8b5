import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The composer's "+": a file, or a poll. Opens above its button, fading in and rising.
Popup {
    id: menu
    objectName: "plusMenu"
    required property Item anchor
    signal chosen(string choice)

    parent: Overlay.overlay
    width: 280
    padding: 6
    // Above the button, its left edge at the button's, kept on the screen.
    x: {
        if (!anchor || !parent)
            return 0
        const at = anchor.mapToItem(parent, 0, 0)
        return Math.max(8, Math.min(at.x, parent.width - width - 8))
    }
    y: {
        if (!anchor || !parent)
            return 0
        const at = anchor.mapToItem(parent, 0, 0)
        return Math.max(8, at.y - implicitHeight - 8)
    }
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.of(140) }
        NumberAnimation { property: "y"; from: menu.y + 6; to: menu.y; duration: Motion.of(140); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: Motion.of(100) }
    }

    background: Rectangle {
        color: Theme.tooltip
        radius: 8
        border.color: Theme.rail
    }

    contentItem: Column {
        spacing: 2
        Repeater {
            model: [
                { choice: "file", title: "Загрузить файл", text: "Фото, видео или документ",
                  icon: "qrc:/assets/icons/upload.svg" },
                { choice: "poll", title: "Создать опрос", text: "Варианты ответа и голосование",
                  icon: "qrc:/assets/icons/poll.svg" }
            ]
            delegate: Rectangle {
                id: entry
                required property var modelData
                objectName: "plus-" + modelData.choice
                width: 268
                height: 52
                radius: 6
                color: entryHover.hovered ? Theme.hover : "transparent"
                SvgIcon {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    source: entry.modelData.icon
                    color: Theme.textStrong
                }
                Column {
                    x: 46
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        text: entry.modelData.title
                        textFormat: Text.PlainText
                        color: Theme.textStrong
                        font.pixelSize: 14.5 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: entry.modelData.text
                        textFormat: Text.PlainText
                        color: Theme.muted
                        font.pixelSize: 12.5 * Theme.textScale
                    }
                }
                HoverHandler { id: entryHover; cursorShape: Qt.PointingHandCursor }
                TapHandler {
                    onTapped: {
                        menu.close()
                        menu.chosen(entry.modelData.choice)
                    }
                }
            }
        }
    }
}
