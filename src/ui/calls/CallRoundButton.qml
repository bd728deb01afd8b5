import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// A call's round button: a coloured circle 48 across with a white icon, a circular ink
// response and a tooltip, with 6 of space on each side.
Item {
    id: button
    property url icon
    property string tooltip: ""
    property color fill: Theme.input

    signal tapped()

    implicitWidth: 60
    implicitHeight: 48
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: tapped()

    Rectangle {
        id: circle
        anchors.centerIn: parent
        width: 48
        height: 48
        radius: 24
        color: button.fill
        clip: true

        // The ink: a white wash that grows from the centre while pressed.
        Rectangle {
            anchors.centerIn: parent
            width: area.pressed ? parent.width : 0
            height: width
            radius: width / 2
            color: "white"
            opacity: area.pressed ? 0.22 : (area.containsMouse ? 0.1 : 0)
            Behavior on width { NumberAnimation { duration: Motion.of(150); easing.type: Easing.OutCubic } }
            Behavior on opacity { NumberAnimation { duration: Motion.of(150) } }
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "white"
            opacity: area.containsMouse && !area.pressed ? 0.08 : 0
        }
        SvgIcon {
            anchors.centerIn: parent
            width: 22
            height: 22
            source: button.icon
            color: "white"
        }
    }
    MouseArea {
        id: area
        anchors.fill: circle
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
    AppToolTip {
        visible: area.containsMouse && button.tooltip !== ""
        text: button.tooltip
    }
}
