import QtQuick
import Orvell
import Orvell.Base

// Above a reply: an elbow, the quoted author's avatar and name, and one line of the quoted
// text; a click scrolls to the quoted message.
Item {
    id: line
    objectName: "replyLine"
    required property var pane
    required property var reply
    readonly property bool present: reply !== undefined && reply.id !== undefined
    height: present ? 20 + 4 : 0

    Item {
        visible: line.present
        x: 20
        width: line.width - 20
        height: 20

        // The elbow: 34 x 12, lines on its top and left, rounded at the top left.
        Item {
            id: elbow
            y: 8
            width: 34
            height: 12
            clip: true
            Rectangle {
                width: 34 + 6
                height: 12 + 6
                radius: 6
                color: "transparent"
                border.width: 2
                border.color: Theme.faint
            }
        }
        Avatar {
            id: avatar
            x: elbow.width + 6
            y: 2
            size: 16
            user: line.present ? ({ displayName: line.reply.authorName,
                                    avatarColor: line.reply.avatarColor,
                                    avatarId: line.reply.avatarId }) : null
        }
        Text {
            id: author
            x: avatar.x + avatar.width + 4
            width: Math.min(implicitWidth, parent.width - x)
            anchors.verticalCenter: avatar.verticalCenter
            text: line.present ? line.reply.authorName : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: line.present ? line.reply.nameColor : Theme.muted
            font.pixelSize: 13 * Theme.textScale
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "replyText"
            x: author.x + author.width + 8
            width: Math.max(0, parent.width - x)
            anchors.verticalCenter: avatar.verticalCenter
            text: line.present ? line.reply.text : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: line.pane.jumpTo(line.reply.id) }
    }
}
