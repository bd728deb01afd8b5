import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// Names a chosen sound file, optionally with an emoji, and adds it to the server. A failure
// keeps the dialog open with the error, for another try.
AppDialog {
    id: form
    objectName: "newSoundDialog"
    property var appState: null
    property real guildId: 0
    property string fileName: ""
    property var bytes: null
    property string suggested: ""

    property string emoji: ""
    property bool busy: false
    property string error: ""

    title: "Новый звук"
    dialogWidth: 440

    SoundListModel {
        id: sounds
        appState: form.appState
        guildId: form.guildId
    }

    function send() {
        const name = nameField.text.trim()
        if (name === "" || busy)
            return
        busy = true
        error = ""
        Widgets.wait(sounds.add(name, emoji, fileName, bytes)).then(function() {
            form.busy = false
            form.done(true)
        }, function(failure) {
            // The dialog may have been dismissed meanwhile: a gone object ignores what is set.
            form.busy = false
            form.error = failure && failure.message !== undefined ? failure.message
                                                                    : String(failure)
        })
    }

    function chooseEmoji() {
        const corner = emojiBox.mapToItem(null, emojiBox.width, emojiBox.height)
        Pickers.showEmojiPicker(form, corner, form.appState, form.guildId).then(text => {
            // A server's own emoji cannot go with a sound.
            if (typeof text === "string" && text !== "" && !SoundRules.isCustomEmoji(text))
                form.emoji = text
        })
    }

    ColumnLayout {
        width: parent.width
        spacing: 0

        Text {
            Layout.fillWidth: true
            text: form.fileName
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            spacing: 12

            ColumnLayout {
                Layout.alignment: Qt.AlignBottom
                spacing: 8
                Text {
                    text: "ЭМОДЗИ"
                    textFormat: Text.PlainText
                    color: Theme.labelColor
                    font.pixelSize: 12 * Theme.textScale
                    font.weight: Font.Bold
                    font.letterSpacing: 0.4
                }
                Rectangle {
                    id: emojiBox
                    objectName: "newSoundEmoji"
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 40
                    radius: 6
                    color: emojiArea.containsMouse ? Theme.hover : Theme.input
                    Text {
                        anchors.centerIn: parent
                        text: SoundRules.shownEmoji(form.emoji)
                        textFormat: Text.PlainText
                        font.pixelSize: 20
                    }
                    MouseArea {
                        id: emojiArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: form.chooseEmoji()
                    }
                }
            }
            LabeledField {
                id: nameField
                objectName: "newSoundName"
                Layout.fillWidth: true
                label: "НАЗВАНИЕ"
                autofocus: true
                onSubmitted: form.send()
            }
        }
        Text {
            objectName: "newSoundError"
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
            objectName: "newSoundCancel"
            text: "Отмена"
            flat: true
            onClicked: form.done(false)
        },
        BusyButton {
            objectName: "newSoundSubmit"
            text: "Добавить"
            busy: form.busy
            onClicked: form.send()
        }
    ]

    Component.onCompleted: nameField.text = suggested
}
