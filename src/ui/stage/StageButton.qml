import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// A round session button: red, white when active (black icon), or the stage-button colour.
Item {
    id: button
    property url icon
    property string tooltip: ""
    property bool red: false
    property bool active: false
    property real diameter: 52

    signal tapped()

    implicitWidth: diameter
    implicitHeight: diameter

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: button.red ? Theme.red : button.active ? "white" : Theme.stageButton
        opacity: hover.hovered ? 0.88 : 1
        Behavior on color { ColorAnimation { duration: Motion.of(120) } }
    }
    SvgIcon {
        anchors.centerIn: parent
        width: 24
        height: 24
        source: button.icon
        color: button.active && !button.red ? "black" : "white"
    }
    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
    AppToolTip {
        visible: hover.hovered && button.tooltip !== ""
        text: button.tooltip
    }
}
