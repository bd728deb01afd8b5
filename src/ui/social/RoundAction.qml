import QtQuick
import Orvell
import Orvell.Base

// A friend row's round button: a sidebar-coloured circle with an icon and a tooltip.
Item {
    id: action
    property url icon
    property string tooltip: ""
    property color iconColor: Theme.muted

    signal tapped()

    implicitWidth: 36
    implicitHeight: 36

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.sidebar
        scale: hover.hovered ? 1.06 : 1
        Behavior on scale { NumberAnimation { duration: Motion.of(150); easing.type: Easing.OutCubic } }
    }
    SvgIcon {
        anchors.centerIn: parent
        width: 19
        height: 19
        source: action.icon
        color: hover.hovered && action.iconColor === Theme.muted ? Theme.textStrong : action.iconColor
    }
    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: action.tapped()
    }
    AppToolTip {
        visible: hover.hovered && action.tooltip !== ""
        text: action.tooltip
    }
}
