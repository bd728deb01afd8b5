import QtQuick
import Orvell
import Orvell.Base

// One entry of the audit log: its icon, the actor's picture, one paragraph of the actor's
// name and the sentence, the extra line and the stamp, over a thin divider.
Item {
    id: row
    required property real entryId
    required property string icon
    required property string actorName
    required property var actor
    required property bool hasActor
    required property string sentence
    required property string extra
    required property string stamp

    readonly property real padding: 12

    objectName: "auditRow-" + entryId
    implicitHeight: Math.max(content.height, avatar.visible ? avatar.height : 18) + 2 * padding + 0.5
    height: implicitHeight

    SvgIcon {
        id: iconItem
        y: row.padding + 2
        width: 18
        height: 18
        source: row.icon
        color: Theme.muted
    }

    Avatar {
        id: avatar
        visible: row.hasActor
        x: iconItem.width + 12
        y: row.padding
        size: 28
        user: row.actor
        cutout: Theme.chat
    }

    Column {
        id: content
        x: avatar.visible ? avatar.x + avatar.width + 10 : iconItem.width + 12
        y: row.padding
        width: row.width - x

        // The name and the sentence as one paragraph: two plain texts, the sentence's first
        // line starting after the name's last one.
        Item {
            id: paragraph
            objectName: "auditParagraph"
            width: parent.width
            height: sentenceText.y + sentenceText.height

            property real lastLineWidth: 0
            property real firstLineY: 0
            property real lastLineY: 0
            property real lastLineHeight: 0
            readonly property real indent: lastLineWidth + space.advanceWidth
            // The sentence's first word does not fit beside the name: the sentence starts on
            // a line of its own rather than breaking that word.
            readonly property bool below: indent + firstWord.advanceWidth > width
            onIndentChanged: sentenceText.forceLayout()
            onBelowChanged: sentenceText.forceLayout()

            Accessible.role: Accessible.StaticText
            Accessible.name: row.actorName + " " + row.sentence

            TextMetrics {
                id: space
                font: sentenceText.font
                text: " "
            }
            TextMetrics {
                id: firstWord
                font: sentenceText.font
                text: row.sentence.split(" ")[0]
            }

            Text {
                id: nameText
                objectName: "auditActor"
                width: parent.width
                text: row.actorName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.3
                color: Theme.textStrong
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.DemiBold
                // Where the last line lies relative to the first: both texts place their
                // first line alike, so the sentence text moves down by the difference.
                onLineLaidOut: line => {
                    if (line.number === 0)
                        paragraph.firstLineY = line.y
                    if (!line.isLast)
                        return
                    paragraph.lastLineWidth = line.implicitWidth
                    paragraph.lastLineY = line.y
                    paragraph.lastLineHeight = line.height
                }
            }

            Text {
                id: sentenceText
                objectName: "auditSentence"
                y: paragraph.lastLineY - paragraph.firstLineY
                   + (paragraph.below ? paragraph.lastLineHeight : 0)
                width: parent.width
                text: row.sentence
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.3
                color: Theme.text
                font.pixelSize: 14 * Theme.textScale
                onLineLaidOut: line => {
                    if (line.number !== 0 || paragraph.below)
                        return
                    line.x = paragraph.indent
                    line.width = Math.max(1, line.width - paragraph.indent)
                }
            }
        }

        Item {
            visible: row.extra !== ""
            width: parent.width
            height: 2
        }
        Text {
            objectName: "auditExtra"
            visible: row.extra !== ""
            width: parent.width
            text: row.extra
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
            font.italic: true
        }
        Item {
            width: parent.width
            height: 2
        }
        Text {
            objectName: "auditStamp"
            width: parent.width
            text: row.stamp
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.faint
            font.pixelSize: 12 * Theme.textScale
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 0.5
        color: Theme.divider
    }
}
