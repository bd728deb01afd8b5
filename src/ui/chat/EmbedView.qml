import QtQuick
import Orvell
import Orvell.Base

// A link preview: site, title, description and a picture beside or below, on a card with an
// accent bar; a click on the card opens the link.
Item {
    id: card
    objectName: "embed"
    required property var embed
    implicitHeight: box.height + 6

    Rectangle {
        id: box
        y: 6
        width: card.width
        height: Math.max(text.height, embed.side && embed.imageId ? 72 : 0)
                + (embed.large && embed.imageId ? large.height + 9 : 0) + 9 + 11
        color: Theme.sidebar
        radius: 8
        Rectangle { width: 3; height: parent.height; color: Theme.accent; radius: 2 }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: RichText.openLink(card.embed.url) }

        Column {
            id: text
            x: 12
            y: 9
            width: box.width - 24 - (card.embed.side && card.embed.imageId ? 82 : 0)
            spacing: 4
            Text {
                visible: card.embed.site !== ""
                width: parent.width
                text: card.embed.site
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.accent
                font.pixelSize: 12.5 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                text: card.embed.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeight: 1.3
                color: Theme.link
                font.pixelSize: 14.5 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Text {
                visible: card.embed.description !== ""
                width: parent.width
                text: card.embed.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: card.embed.lines
                elide: Text.ElideRight
                lineHeight: 1.35
                color: Theme.text
                font.pixelSize: 13.5 * Theme.textScale
            }
        }
        AuthImage {
            visible: card.embed.side && card.embed.imageId !== ""
            x: box.width - 12 - 72
            y: 9
            width: 72
            height: 72
            round: false
            widthHint: 80
            fileId: visible ? card.embed.imageId : ""
        }
        AuthImage {
            id: large
            visible: card.embed.large && card.embed.imageId !== ""
            x: 12
            y: text.y + text.height + 9
            width: box.width - 24
            height: card.embed.aspect > 0 ? width / card.embed.aspect : 0
            round: false
            widthHint: Math.round(width)
            fileId: visible ? card.embed.imageId : ""
        }
    }
}
