import QtQuick
import Orvell
import Orvell.Base

// A small glowing dot with a ring that keeps widening and fading (still under reduced motion).
Item {
    id: pulse
    property color color: Theme.green
    property real dotSize: 6
    property real phase: 0

    width: 13.2
    height: 13.2

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1500
        loops: Animation.Infinite
        running: !Motion.reduced && pulse.visible
        onRunningChanged: if (!running) pulse.phase = 0
    }

    Rectangle {
        anchors.centerIn: parent
        width: pulse.dotSize
        height: width
        radius: width / 2
        color: "transparent"
        border.color: pulse.color
        border.width: 1
        scale: Kit.pulseRingScale(pulse.phase)
        opacity: Kit.pulseRingOpacity(pulse.phase)
    }
    // Glow: the colour at 60 %, blur 8, from layered discs.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            anchors.centerIn: parent
            width: pulse.dotSize + 2 + (index + 1) * 1.8
            height: width
            radius: width / 2
            color: pulse.color
            opacity: 0.6 * 0.3 * (4 - index) / 4
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: pulse.dotSize
        height: width
        radius: width / 2
        color: pulse.color
    }
}
