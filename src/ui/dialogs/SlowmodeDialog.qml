import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvell
import Orvell.Base

// How long members wait between messages in a channel, chosen on a slider of fixed steps.
// Closes with true once saved; a failure shows as a toast and the dialog stays.
AppDialog {
    id: dialog
    objectName: "slowmodeDialog"
    property var storeActions: null
    property var channelId: 0
    property string channelName: ""
    property int currentSeconds: 0

    property bool busy: false
    readonly property int chosenSeconds: DialogRules.slowmodeStepSeconds(Math.round(slider.value))
    readonly property string chosenLabel: DialogRules.slowmodeLabel(chosenSeconds)

    function save() {
        if (busy)
            return
        busy = true
        const seconds = chosenSeconds
        Widgets.guarded(dialog, function() {
            return Widgets.wait(dialog.storeActions.setSlowmode(dialog.channelId, seconds))
        }).then(function(ok) {
            dialog.busy = false
            if (ok)
                dialog.done(true)
        })
    }

    title: "Медленный режим"

    component ScaleLabel: Text {
        property int seconds: 0
        text: DialogRules.slowmodeLabel(seconds)
        textFormat: Text.PlainText
        color: Theme.faint
        font.pixelSize: 11.5 * Theme.textScale
    }

    ColumnLayout {
        width: parent.width
        spacing: 0

        Text {
            Layout.fillWidth: true
            text: "Участники смогут отправлять в #" + dialog.channelName
                  + " одно сообщение в выбранный промежуток. На модераторов (управление сообщениями или каналами) не действует."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.35
            color: Theme.muted
            font.pixelSize: 13.5 * Theme.textScale
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 18
            SectionLabel {
                Layout.fillWidth: true
                text: "ЗАДЕРЖКА"
            }
            Text {
                objectName: "slowmodeValue"
                text: dialog.chosenLabel
                textFormat: Text.PlainText
                color: Theme.textStrong
                font.pixelSize: 15 * Theme.textScale
                font.weight: Font.DemiBold
            }
        }

        Slider {
            id: slider
            objectName: "slowmodeSlider"
            Layout.fillWidth: true
            Layout.topMargin: 6
            from: 0
            to: DialogRules.slowmodeStepCount - 1
            stepSize: 1
            snapMode: Slider.SnapAlways
            leftPadding: 0
            rightPadding: 0
            enabled: !dialog.busy
            value: DialogRules.slowmodeStepIndex(dialog.currentSeconds)

            // The track runs between the handle's centres at either end, so that each step's
            // mark sits under the handle.
            background: Item {
                x: slider.leftPadding + 9
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                implicitWidth: 200
                implicitHeight: 4
                width: slider.availableWidth - 18
                height: 4

                Rectangle {
                    anchors.fill: parent
                    radius: 2
                    color: Theme.accent
                    opacity: 0.25
                }
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: Theme.accent
                }
                // One mark per step.
                Repeater {
                    model: DialogRules.slowmodeStepCount
                    Rectangle {
                        required property int index
                        readonly property real at: index / (DialogRules.slowmodeStepCount - 1)
                        x: at * (slider.availableWidth - 18) - width / 2
                        y: 1
                        width: 2
                        height: 2
                        radius: 1
                        color: at <= slider.visualPosition ? "white" : Theme.accent
                        opacity: 0.7
                    }
                }
            }

            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                implicitWidth: 18
                implicitHeight: 18
                radius: 9
                color: Theme.accent
                scale: slider.pressed ? 1.15 : 1
                Behavior on scale { NumberAnimation { duration: Motion.of(120); easing.type: Easing.OutCubic } }
            }

            // The chosen interval above the handle while it is held.
            Rectangle {
                objectName: "slowmodeValueLabel"
                x: slider.handle.x + slider.handle.width / 2 - width / 2
                y: slider.handle.y - height - 8
                z: 1
                visible: slider.pressed
                width: bubbleText.implicitWidth + 16
                height: bubbleText.implicitHeight + 8
                radius: 6
                color: Theme.accent
                Text {
                    id: bubbleText
                    anchors.centerIn: parent
                    text: dialog.chosenLabel
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 12.5 * Theme.textScale
                    font.weight: Font.DemiBold
                }
            }
        }

        // The scale under the slider: off, 30 s, 5 min, 1 h and 6 h, the first and last at the
        // ends and equal gaps between them.
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            ScaleLabel { seconds: 0 }
            Item { Layout.fillWidth: true }
            ScaleLabel { seconds: 30 }
            Item { Layout.fillWidth: true }
            ScaleLabel { seconds: 300 }
            Item { Layout.fillWidth: true }
            ScaleLabel { seconds: 3600 }
            Item { Layout.fillWidth: true }
            ScaleLabel { seconds: 21600 }
        }
    }

    actions: [
        AppButton {
            objectName: "slowmodeCancel"
            text: "Отмена"
            flat: true
            onClicked: dialog.done(false)
        },
        AppButton {
            objectName: "slowmodeSave"
            text: "Сохранить"
            enabled: !dialog.busy
            onClicked: dialog.save()
        }
    ]
}
