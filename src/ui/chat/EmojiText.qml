import QtQuick
import Orvell
import Orvell.Base

// An emoji at a size: a text exactly one custom emoji token shows that emoji's image at 1.25 x
// the size; anything else is shown as text at that size.
Item {
    id: emojiText
    property string text
    property real size: 15

    readonly property var custom: RichText.soleCustomEmoji(text)

    implicitWidth: custom ? image.width : label.implicitWidth
    implicitHeight: custom ? image.height : label.implicitHeight

    CustomEmojiImage {
        id: image
        visible: !!emojiText.custom
        anchors.centerIn: parent
        size: 1.25 * emojiText.size
        fileId: emojiText.custom ? emojiText.custom.fileId : ""
        animated: emojiText.custom ? emojiText.custom.animated : false
        name: emojiText.custom ? emojiText.custom.name : ""
    }
    Text {
        id: label
        visible: !emojiText.custom
        anchors.centerIn: parent
        text: emojiText.custom ? "" : emojiText.text
        textFormat: Text.PlainText
        color: Theme.text
        font.pixelSize: emojiText.size
        lineHeight: 1.15
    }
}
