import QtQuick
import Orvell
import Orvell.Base

// One text block of a message: rich text with its custom emoji drawn over the places kept for
// them. Taps on links open them, on a hidden spoiler reveal it for good, on the trailing element
// report it.
TextEdit {
    id: paragraph
    // Marks rich text built and escaped by RichText, the only rich text on screen.
    objectName: "messageRichText"
    property richViewBlock block
    property var key
    onKeyChanged: {
        revealAnimation.stop()
        revealing = -1
        revealed = []
    }
    property string trailingTooltip
    signal trailingActivated()

    // Spoilers revealed in this view, and the one whose reveal is playing.
    property var revealed: []
    property int revealing: -1
    property real progress: 1

    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    font.family: Theme.fontFamily
    color: Theme.text
    selectionColor: Theme.accent
    selectedTextColor: "white"
    text: revealed.length === 0 ? block.html : RichText.revealedHtml(block, amounts())

    Component.onCompleted: RichText.keepPlaces(textDocument)

    function amounts() {
        const result = []
        for (let i = 0; i < block.spoilers; ++i)
            result.push(revealed.indexOf(i) < 0 ? 0 : i === revealing ? progress : 1)
        return result
    }

    function reveal(index) {
        if (revealed.indexOf(index) >= 0)
            return
        revealing = index
        progress = 0
        revealed = revealed.concat([index])
        revealAnimation.restart()
    }

    NumberAnimation {
        id: revealAnimation
        target: paragraph
        property: "progress"
        from: 0
        to: 1
        duration: Motion.of(150)
        onFinished: paragraph.revealing = -1
    }

    onLinkActivated: link => {
        if (link.startsWith("spoiler:"))
            reveal(parseInt(link.substring(8)))
        else if (link === "trailing:")
            trailingActivated()
        else
            RichText.openLink(link)
    }

    HoverHandler {
        cursorShape: paragraph.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
    Loader {
        active: paragraph.hoveredLink === "trailing:" && paragraph.trailingTooltip !== ""
        sourceComponent: AppToolTip {
            visible: true
            text: paragraph.trailingTooltip
        }
    }

    Repeater {
        model: paragraph.block.emojiCount
        delegate: CustomEmojiImage {
            required property int index
            readonly property richEmoji emoji: paragraph.block.emoji(index)
            // Follows every relayout of the text.
            readonly property rect place: {
                paragraph.width
                paragraph.contentHeight
                return emoji.position < paragraph.length
                        ? paragraph.positionToRectangle(emoji.position) : Qt.rect(0, 0, 0, 0)
            }
            x: place.x + 1
            y: place.y + (place.height - size) / 2
            size: emoji.size
            fileId: emoji.fileId
            animated: emoji.animated
            name: emoji.name
        }
    }
}
