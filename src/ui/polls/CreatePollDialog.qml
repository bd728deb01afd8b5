import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A new poll: the question, two to ten numbered options and the multiple-choice switch. The
// store's failure shows in the dialog, which then stays open.
AppDialog {
    id: dialog
    objectName: "createPollDialog"
    property var appState: null
    property real channelId: 0

    property bool busy: false
    property string error: ""
    // The option whose field takes the focus once it is made.
    property int focusIndex: -1

    title: "Новый опрос"
    dialogWidth: 480

    PollActions { id: pollActions; state: dialog.appState }
    ListModel { id: optionModel }

    function addOption() {
        if (!PollRules.canAddOption(optionModel.count))
            return
        focusIndex = optionModel.count
        optionModel.append({ text: "" })
    }

    function removeOption(index) {
        if (PollRules.canRemoveOption(optionModel.count))
            optionModel.remove(index)
    }

    function send() {
        if (busy)
            return
        const texts = []
        for (let i = 0; i < optionModel.count; ++i)
            texts.push(optionModel.get(i).text)
        const draft = PollRules.checkDraft(question.text, texts)
        if (draft.error !== "") {
            error = draft.error
            return
        }
        error = ""
        busy = true
        let pending
        try {
            pending = Widgets.wait(pollActions.sendPoll(dialog.channelId, draft.question,
                                                        draft.options, multiSwitch.checked))
        } catch (thrown) {
            pending = Promise.reject(thrown)
        }
        // The dialog may have been dismissed meanwhile: a gone object ignores what is set.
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
            id: question
            objectName: "pollQuestion"
            Layout.fillWidth: true
            label: "ВОПРОС"
            hint: "Например: во что играем в пятницу?"
            autofocus: true
        }
        SectionLabel {
            Layout.topMargin: 18
            text: "ВАРИАНТЫ ОТВЕТА"
        }
        Column {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8

            Repeater {
                id: optionFields
                model: optionModel
                delegate: Item {
                    id: entry
                    required property int index
                    required property string text
                    readonly property int number: index + 1
                    width: parent ? parent.width : 0
                    height: field.implicitHeight

                    Rectangle {
                        id: badge
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        radius: 11
                        color: Theme.input
                        Text {
                            anchors.centerIn: parent
                            text: entry.number
                            textFormat: Text.PlainText
                            color: Theme.muted
                            font.pixelSize: 12 * Theme.textScale
                            font.weight: Font.Bold
                        }
                    }
                    AppTextField {
                        id: field
                        objectName: "pollOptionField-" + entry.number
                        anchors.left: badge.right
                        anchors.leftMargin: 10
                        anchors.right: remove.visible ? remove.left : parent.right
                        anchors.rightMargin: remove.visible ? 6 : 0
                        placeholderText: "Вариант " + entry.number
                        maximumLength: PollRules.optionMaxLength
                        enabled: !dialog.busy
                        Component.onCompleted: {
                            text = entry.text
                            if (dialog.focusIndex === entry.index) {
                                dialog.focusIndex = -1
                                forceActiveFocus()
                            }
                        }
                        onTextChanged: if (text !== entry.text) optionModel.setProperty(entry.index, "text", text)
                        onAccepted: {
                            if (entry.index === optionModel.count - 1)
                                dialog.addOption()
                        }
                    }
                    IconAction {
                        id: remove
                        objectName: "pollRemoveOption-" + entry.number
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: PollRules.canRemoveOption(optionModel.count)
                        icon: "qrc:/assets/icons/close.svg"
                        iconSize: 18
                        tooltip: "Убрать вариант"
                        onTapped: dialog.removeOption(entry.index)
                    }
                }
            }
        }
        AppButton {
            objectName: "pollAddOption"
            Layout.topMargin: 8
            visible: PollRules.canAddOption(optionModel.count)
            flat: true
            enabled: !dialog.busy
            text: PollRules.addOptionLabel(optionModel.count)
            onClicked: dialog.addOption()
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 14
            implicitHeight: multiRow.implicitHeight + 24
            radius: 8
            color: Theme.sidebar

            RowLayout {
                id: multiRow
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 12

                SvgIcon {
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    source: "qrc:/assets/icons/checklist.svg"
                    color: Theme.iconAccent
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: "Несколько ответов"
                        textFormat: Text.PlainText
                        color: Theme.textStrong
                        font.pixelSize: 14.5 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Можно выбрать больше одного варианта"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.muted
                        font.pixelSize: 12.5 * Theme.textScale
                    }
                }
                AppSwitch {
                    id: multiSwitch
                    objectName: "pollMulti"
                    enabled: !dialog.busy
                }
            }
        }
        Text {
            objectName: "pollError"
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
            objectName: "pollCancel"
            text: "Отмена"
            flat: true
            onClicked: dialog.done(false)
        },
        BusyButton {
            objectName: "pollSubmit"
            text: "Отправить опрос"
            busy: dialog.busy
            onClicked: dialog.send()
        }
    ]

    Component.onCompleted: {
        optionModel.append({ text: "" })
        optionModel.append({ text: "" })
    }
}
