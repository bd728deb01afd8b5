import QtQuick
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// The theme's switch: a green track when on.
Switch {
    id: control
    // No label: the control is as wide as its track.
    implicitWidth: indicator.implicitWidth + leftPadding + rightPadding
    implicitHeight: indicator.implicitHeight + topPadding + bottomPadding
    indicator: Rectangle {
        implicitWidth: 40
        implicitHeight: 22
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? Theme.controls.switchTrackOn : Theme.controls.switchTrackOff
        Behavior on color { ColorAnimation { duration: Motion.of(150) } }

        Rectangle {
            width: 16
            height: 16
            radius: 8
            y: 3
            x: control.checked ? parent.width - width - 3 : 3
            color: control.checked ? Theme.controls.switchThumbOn : Theme.controls.switchThumbOff
            Behavior on x { NumberAnimation { duration: Motion.of(150); easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Item {}
}
