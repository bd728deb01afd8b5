import QtQuick
import Orvell
import Orvell.Base

// A question with "Отмена" and a red action button, which has the keyboard focus so that
// Enter or Space confirms. Closes with true only through the action.
AppDialog {
    id: dialog
    objectName: "confirmDialog"
    property string message: ""
    property string action: "Удалить"

    Text {
        width: parent.width
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.4
        color: Theme.text
        font.pixelSize: 15 * Theme.textScale
    }

    actions: [
        AppButton {
            objectName: "confirmCancel"
            text: "Отмена"
            flat: true
            onClicked: dialog.done(false)
        },
        AppButton {
            objectName: "confirmAction"
            text: dialog.action
            danger: true
            focus: true
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: dialog.done(true)
        }
    ]
}
