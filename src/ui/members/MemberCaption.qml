import QtQuick
import Orvell
import Orvell.Base

// A group's caption in the member list, with the space that separates it from the group above.
Item {
    id: caption
    property string text: ""
    property bool gapBefore: false

    objectName: text !== "" ? "memberCaption-" + text : ""
    implicitHeight: (gapBefore ? 12 : 0) + label.implicitHeight + 6
    height: implicitHeight

    Text {
        id: label
        y: caption.gapBefore ? 12 : 0
        x: 8
        width: caption.width - 16
        text: caption.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.muted
        font.pixelSize: 11.5 * Theme.textScale
        font.bold: true
        font.letterSpacing: 0.4
    }
}
