import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// Changing the password: the current one and the new one twice. Mismatched or short new
// passwords are refused here; the service's refusal shows in red and the fields stay.
AppDialog {
    id: form
    objectName: "passwordDialog"
    // The store's actions.
    property var store: null
    property bool busy: false
    property string error: ""

    title: "Смена пароля"
    dialogWidth: 440

    function send() {
        if (busy)
            return
        // Passwords are sent as typed, spaces included.
        const local = SettingsRules.passwordError(fresh.text, repeated.text)
        if (local !== "") {
            error = local
            return
        }
        busy = true
        error = ""
        // The message outlives the dialog: it goes to the window.
        const window = Kit.rootOf(form)
        Widgets.wait(store.changePassword(current.text, fresh.text, repeated.text)).then(() => {
            form.busy = false
            form.done(true)
            if (window)
                Widgets.showSnack(window, "Пароль изменён")
        }, failure => {
            form.busy = false
            form.error = failure && failure.message !== undefined ? failure.message : String(failure)
        })
    }

    component PasswordField: LabeledField {
        Layout.fillWidth: true
        Layout.bottomMargin: 14
        field.echoMode: TextInput.Password
        field.passwordCharacter: "•"
        field.Accessible.name: label
        onSubmitted: form.send()
    }

    ColumnLayout {
        width: parent.width
        spacing: 0

        PasswordField {
            id: current
            objectName: "passwordCurrent"
            label: "ТЕКУЩИЙ ПАРОЛЬ"
            autofocus: true
        }
        PasswordField {
            id: fresh
            objectName: "passwordNew"
            label: "НОВЫЙ ПАРОЛЬ"
        }
        PasswordField {
            id: repeated
            objectName: "passwordRepeat"
            label: "ПОВТОРИТЕ НОВЫЙ ПАРОЛЬ"
        }
        Text {
            objectName: "passwordError"
            Layout.fillWidth: true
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
            objectName: "passwordCancel"
            text: "Отмена"
            flat: true
            onClicked: form.done(false)
        },
        BusyButton {
            objectName: "passwordSubmit"
            text: "Сменить"
            busy: form.busy
            enabled: !form.busy
            onClicked: form.send()
        }
    ]
}
