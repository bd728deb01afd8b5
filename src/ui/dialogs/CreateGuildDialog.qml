import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A new server from a template. On success the store selects it and the dialog closes with
// true; a failure shows under the form.
AppDialog {
    id: dialog
    objectName: "createGuildDialog"
    property var storeActions: null
    property string initialName: ""

    property bool busy: false
    property string error: ""

    title: "Создайте сервер"
    subtitle: "Выберите готовую структуру каналов — её можно будет изменить позже."

    function create() {
        const name = nameField.text.trim()
        if (name === "" || busy)
            return
        busy = true
        error = ""
        const key = templates.currentValue !== undefined ? templates.currentValue : "friends"
        let pending
        try {
            pending = Widgets.wait(dialog.storeActions.createGuild(name, key))
        } catch (thrown) {
            pending = Promise.reject(thrown)
        }
        pending.then(function() {
            dialog.busy = false
            dialog.done(true)
        }, function(failure) {
            dialog.busy = false
            dialog.error = failure && failure.message !== undefined ? failure.message
                                                                      : String(failure)
        })
    }

    ColumnLayout {
        width: parent.width
        spacing: 0

        LabeledField {
            id: nameField
            objectName: "createGuildName"
            Layout.fillWidth: true
            label: "НАЗВАНИЕ СЕРВЕРА"
            autofocus: true
            onSubmitted: dialog.create()
        }
        SectionLabel {
            Layout.topMargin: 14
            text: "ШАБЛОН"
        }
        DropDown {
            id: templates
            objectName: "createGuildTemplate"
            Layout.fillWidth: true
            Layout.topMargin: 8
            enabled: !dialog.busy
            model: DialogRules.templates
            textRole: "label"
            valueRole: "key"
        }
        Text {
            objectName: "createGuildError"
            Layout.fillWidth: true
            Layout.topMargin: 10
            visible: dialog.error !== ""
            text: dialog.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.red
            font.pixelSize: 13 * Theme.textScale
        }
    }

    actions: [
        AppButton {
            objectName: "createGuildCancel"
            text: "Отмена"
            flat: true
            enabled: !dialog.busy
            onClicked: dialog.done(false)
        },
        AppButton {
            objectName: "createGuildSubmit"
            text: dialog.busy ? "Создание…" : "Создать"
            enabled: !dialog.busy
            onClicked: dialog.create()
        }
    ]

    Component.onCompleted: nameField.text = initialName
}
