import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// One labelled field and a submit button. `submit(text, form)` gets the trimmed text and
// returns a promise (or a value): resolved, the dialog closes with true; rejected, the error
// shows under the field and the dialog stays open.
AppDialog {
    id: form
    objectName: "textFormDialog"
    property string label: ""
    property string button: ""
    property string hint: ""
    property string initial: ""
    property url icon
    property var submit: null

    property bool busy: false
    property string error: ""

    function send() {
        const text = field.text.trim()
        if (text === "" || busy)
            return
        busy = true
        error = ""
        let pending
        try {
            pending = Promise.resolve(form.submit ? form.submit(text, form) : undefined)
        } catch (thrown) {
            pending = Promise.reject(thrown)
        }
        // The dialog may have been dismissed meanwhile: a gone object ignores what is set.
        pending.then(function() {
            form.busy = false
            form.done(true)
        }, function(failure) {
            form.busy = false
            form.error = failure && failure.message !== undefined ? failure.message
                                                                    : String(failure)
        })
    }

    ColumnLayout {
        width: parent.width
        spacing: 0

        LabeledField {
            id: field
            objectName: "textFormField"
            Layout.fillWidth: true
            label: form.label
            hint: form.hint
            prefixIcon: form.icon
            autofocus: true
            onSubmitted: form.send()
        }
        Text {
            objectName: "textFormError"
            Layout.fillWidth: true
            Layout.topMargin: 10
            visible: form.error !== ""
            text: form.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.red
            font.pixelSize: 13 * Theme.textScale
        }
    }

    actions: [
        AppButton {
            objectName: "textFormCancel"
            text: "Отмена"
            flat: true
            onClicked: form.done(false)
        },
        BusyButton {
            objectName: "textFormSubmit"
            text: form.button
            busy: form.busy
            onClicked: form.send()
        }
    ]

    Component.onCompleted: field.text = initial
}
