import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// Sends a message on to the chosen channels, threads and conversations, with an optional
// comment. Closes with the result text once sent; a failure stays shown and keeps the choice.
AppDialog {
    id: dialog
    objectName: "forwardDialog"
    property alias appState: forward.appState
    // The source message's channel and id.
    property real channelId: 0
    property alias messageId: forward.messageId

    title: "Переслать"
    dialogWidth: 480

    ForwardController {
        id: forward
        onSent: text => dialog.done(text)
    }
    Binding {
        target: forward.targets
        property: "query"
        value: search.text
    }

    ColumnLayout {
        width: parent.width
        spacing: 10

        AppTextField {
            id: search
            objectName: "forwardSearch"
            Layout.fillWidth: true
            placeholderText: "Канал, ветка или чат"
            prefixIcon: "qrc:/assets/icons/search.svg"
            focus: true
            Component.onCompleted: forceActiveFocus()
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 300

            ListView {
                id: list
                objectName: "forwardTargets"
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: forward.targets
                spacing: 2
                delegate: ForwardTargetRow {
                    required property real channelId
                    required property string title
                    required property string subtitle
                    required property string icon
                    required property bool chosen
                    objectName: "forwardTarget-" + title
                    width: list.width
                    label: title
                    caption: subtitle
                    kind: icon
                    ticked: chosen
                    onTapped: forward.targets.toggle(channelId)
                }
            }
            Text {
                anchors.centerIn: parent
                visible: list.count === 0
                text: "Ничего не найдено"
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: 14 * Theme.textScale
            }
        }
        AppTextField {
            id: comment
            objectName: "forwardComment"
            Layout.fillWidth: true
            placeholderText: "Добавить комментарий (необязательно)"
            maximumLength: 4000
            onAccepted: forward.send(text)
        }
        Text {
            objectName: "forwardError"
            Layout.fillWidth: true
            visible: forward.error !== ""
            text: forward.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.red
            font.pixelSize: 13 * Theme.textScale
        }
    }

    actions: [
        AppButton {
            objectName: "forwardCancel"
            flat: true
            text: "Отмена"
            onClicked: dialog.done(undefined)
        },
        AppButton {
            objectName: "forwardSend"
            text: forward.sendLabel
            enabled: forward.canSend
            onClicked: forward.send(comment.text)
        }
    ]
}
