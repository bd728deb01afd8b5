import QtQuick
import Orvell
import Orvell.Base

// A fenced code block: full width on the panel colour, monospace, selectable.
Item {
    id: codeBlock
    // The code as rich text, built (and escaped) by RichText.
    property string html

    implicitHeight: box.height + 8

    Rectangle {
        id: box
        y: 4
        width: parent.width
        height: code.implicitHeight + 20
        radius: 4
        color: Theme.panel
        border.width: 1
        border.color: Theme.rail

        TextEdit {
            id: code
            objectName: "messageRichText"
            x: 10
            y: 10
            width: parent.width - 20
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            text: codeBlock.html
            color: Theme.text
            selectionColor: Theme.accent
            selectedTextColor: "white"
        }
    }
}
