import QtQuick
import Orvell
import Orvell.Base

// Stands in for the input row while a note records: the pulsing dot, the time, the levels and
// the slide hint, or "Отмена" once locked.
Item {
    id: bar
    objectName: "recordingBar"
    property var recorder: null

    implicitHeight: 44

    Rectangle {
        id: dot
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 10
        height: 10
        radius: 5
        color: Theme.red
        SequentialAnimation on opacity {
            running: bar.visible && !Motion.reduced
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.25; duration: 450; easing.type: Easing.InOutSine }
            NumberAnimation { from: 0.25; to: 1; duration: 450; easing.type: Easing.InOutSine }
        }
    }
    Text {
        id: time
        objectName: "recordingTime"
        x: dot.x + dot.width + 10
        anchors.verticalCenter: parent.verticalCenter
        text: bar.recorder ? bar.recorder.timeText : ""
        textFormat: Text.PlainText
        color: Theme.text
        font.pixelSize: 14 * Theme.textScale
    }
    LiveLevels {
        id: levels
        anchors.left: time.right
        anchors.leftMargin: 12
        anchors.right: tail.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        height: 24
        visible: bar.recorder !== null && bar.recorder.modeName === "voice"
        recorder: bar.recorder
        color: Theme.accent
    }
    Item {
        id: tail
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: bar.recorder && bar.recorder.locked ? cancel.width : hint.implicitWidth
        height: parent.height

        Text {
            id: hint
            anchors.verticalCenter: parent.verticalCenter
            x: bar.recorder ? 0.6 * bar.recorder.dragX : 0
            visible: bar.recorder !== null && !bar.recorder.locked
            opacity: bar.recorder ? 1 - 0.7 * Math.min(Math.abs(bar.recorder.dragX) / 120, 1) : 1
            text: "‹ влево — отмена   ↑ закрепить"
            textFormat: Text.PlainText
            maximumLineCount: 1
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }
        AppButton {
            id: cancel
            objectName: "recordingCancel"
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.recorder !== null && bar.recorder.locked
            flat: true
            danger: true
            text: "Отмена"
            onClicked: bar.recorder.cancel()
        }
    }
}
