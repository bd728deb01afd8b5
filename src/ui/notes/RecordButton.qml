import QtQuick
import Orvell
import Orvell.Base

// Hold to record a note, click to switch between voice and video; once locked, a click sends.
Item {
    id: button
    objectName: "recordButton"
    property var recorder: null

    readonly property bool idle: !recorder || recorder.stateName === "idle"
    readonly property bool locked: recorder !== null && recorder.locked
    // A press that lasted long enough to record.
    property bool holding: false
    property point downAt: Qt.point(0, 0)
    property bool downLocked: false

    width: 36
    height: 36

    Rectangle {
        anchors.centerIn: parent
        width: button.idle ? 32 : 36
        height: width
        radius: width / 2
        color: button.idle ? "transparent" : button.locked ? Theme.accent : Theme.red
        Behavior on width { NumberAnimation { duration: Motion.of(160); easing.type: Easing.OutCubic } }
        Behavior on color { ColorAnimation { duration: Motion.of(160) } }
    }
    SvgIcon {
        id: icon
        anchors.centerIn: parent
        width: 24
        height: 24
        source: button.locked ? "qrc:/assets/icons/send.svg"
              : button.recorder && button.recorder.modeName === "video" ? "qrc:/assets/icons/call_camera.svg"
              : "qrc:/assets/icons/mic.svg"
        color: button.idle ? (area.containsMouse ? Theme.text : Theme.muted) : "white"
        onSourceChanged: swap.restart()
        NumberAnimation on scale {
            id: swap
            running: false
            from: 0.6
            to: 1
            duration: Motion.of(160)
            easing.type: Easing.OutBack
        }
    }

    function down(mouse) {
        if (!recorder)
            return
        downAt = Qt.point(mouse.x, mouse.y)
        downLocked = recorder.locked
        if (!downLocked && idle)
            holdTimer.start()
    }

    Timer {
        id: holdTimer
        interval: 220
        onTriggered: {
            button.holding = true
            button.recorder.start()
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.PointingHandCursor
        onPressed: mouse => button.down(mouse)
        // The second press of a quick double click arrives only as this.
        onDoubleClicked: mouse => button.down(mouse)
        onPositionChanged: mouse => {
            if (button.holding)
                button.recorder.drag(mouse.x - button.downAt.x, mouse.y - button.downAt.y)
        }
        onReleased: {
            holdTimer.stop()
            if (!button.recorder)
                return
            if (button.holding) {
                button.holding = false
                button.recorder.release()
            } else if (button.downLocked && button.recorder.locked) {
                button.recorder.finish()
            } else if (button.idle) {
                button.recorder.toggleMode()
            }
        }
        onCanceled: {
            holdTimer.stop()
            if (button.holding) {
                button.holding = false
                button.recorder.cancel()
            }
        }
    }

    AppToolTip {
        visible: area.containsMouse && button.recorder !== null && button.recorder.tooltip !== ""
                 && !button.holding
        delay: 500
        text: button.recorder ? button.recorder.tooltip : ""
    }
}
