import QtQuick
import Orvell
import Orvell.Base

// The message's text, editable in place: Enter saves, Shift+Enter breaks the line, Escape
// leaves without saving. A failed save keeps the box open with its text.
Column {
    id: box
    objectName: "editBox"
    required property var pane
    required property double messageId
    spacing: 4

    Component.onCompleted: {
        field.text = pane.contentOf(messageId)
        // After its first frame it takes the focus, the cursor at the end.
        Qt.callLater(() => {
            field.forceActiveFocus()
            field.cursorPosition = field.length
        })
    }

    Rectangle {
        width: parent.width
        height: field.implicitHeight + 20
        radius: 8
        color: Theme.input
        TextEdit {
            id: field
            objectName: "editField"
            x: 10
            y: 10
            width: parent.width - 20
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            color: Theme.text
            selectionColor: Theme.accent
            selectedTextColor: "white"
            font.pixelSize: 15 * Theme.textScale
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Escape) {
                    box.pane.editingId = 0
                    event.accepted = true
                } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                           && !(event.modifiers & Qt.ShiftModifier)) {
                    box.pane.saveEdit(box.messageId, field.text)
                    event.accepted = true
                }
            }
        }
    }
    Text {
        text: "Esc — отмена • Enter — сохранить"
        textFormat: Text.PlainText
        color: Theme.muted
        font.pixelSize: 12 * Theme.textScale
    }
}
