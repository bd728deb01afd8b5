import QtQuick
import Orvell
import Orvell.Base

// "12 новых сообщений с 14:03 · Перейти ↑ | Прочитано ✓✓", pinned to the top of the list.
Item {
    id: bar
    objectName: "newMessagesBar"
    required property var pane
    height: 30
    visible: pane.newBarShown

    Elevation {
        anchors.fill: box
        radius: 8
        depth: 8
    }
    Rectangle {
        id: box
        anchors.fill: parent
        color: Theme.accent
        radius: 8
        // Only the bottom corners are round.
        Rectangle { width: parent.width; height: 8; color: Theme.accent }

        Item {
            id: jump
            objectName: "newBarJump"
            anchors.left: parent.left
            anchors.right: separator.left
            height: parent.height
            Text {
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                width: parent.width - x - goLabel.width - 16
                text: bar.pane.newBarText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 13 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Text {
                id: goLabel
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: 10
                text: "Перейти ↑"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13 * Theme.textScale
                font.weight: Font.DemiBold
            }
            TapHandler { onTapped: bar.pane.jumpToFirstNew() }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
        Rectangle {
            id: separator
            anchors.right: read.left
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 16
            color: Qt.rgba(1, 1, 1, 0.4)
        }
        Item {
            id: read
            objectName: "newBarRead"
            anchors.right: parent.right
            width: readLabel.implicitWidth + 24
            height: parent.height
            Text {
                id: readLabel
                anchors.centerIn: parent
                text: "Прочитано ✓✓"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13 * Theme.textScale
                font.weight: Font.DemiBold
            }
            TapHandler { onTapped: bar.pane.markRead() }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
