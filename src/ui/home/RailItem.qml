import QtQuick
import Orvell
import Orvell.Base

// One round tile of the server rail: its picture, the selection pill on the rail's edge, a
// count badge and a tooltip to the right of the rail.
Item {
    id: item
    property string label
    property bool selected: false
    property bool unread: false
    property int badge: 0
    property color accent: "transparent" // an override; transparent: none
    default property alias content: face.data
    readonly property bool overridden: accent.a > 0
    readonly property bool lit: selected || hover.hovered
    // For icons drawn in the current colour.
    readonly property color iconColor: overridden && !lit ? accent : "white"
    signal tapped()
    signal secondaryTapped(point globalPos)

    width: 72
    height: 56

    // The selected pill and tile glow in the accent colour.
    Elevation {
        anchors.fill: pill
        radius: 4
        depth: 12
        lift: 0
        color: Theme.accent
        strength: 0.7
        opacity: item.selected ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Motion.of(200); easing.type: Easing.OutCubic } }
    }
    Elevation {
        anchors.fill: face
        radius: 24
        depth: 14
        lift: 0
        color: Theme.accent
        strength: 0.2
        opacity: item.selected && !item.overridden ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Motion.of(200); easing.type: Easing.OutCubic } }
    }

    Rectangle {
        id: pill
        objectName: "railPill"
        x: 0
        anchors.verticalCenter: face.verticalCenter
        width: 4
        height: item.selected ? 34 : hover.hovered ? 18 : item.unread ? 8 : 0
        radius: 4
        color: item.selected ? Theme.accentHover : Theme.accent
        // Only the right corners round.
        Rectangle {
            width: 2
            height: parent.height
            color: parent.color
        }
        Behavior on height { NumberAnimation { duration: Motion.of(200); easing.type: Easing.OutCubic } }
        Behavior on color { ColorAnimation { duration: Motion.of(200) } }
    }

    Rectangle {
        id: face
        anchors.horizontalCenter: parent.horizontalCenter
        y: 0
        width: 48
        height: 48
        radius: 24
        clip: true
        scale: tap.pressed ? 0.92 : 1
        border.width: 1
        border.color: item.lit ? Qt.alpha(item.overridden ? item.accent : Theme.accent, 0.55)
                               : Qt.alpha(Theme.divider, 0.65)
        color: item.lit && !(item.selected && !item.overridden)
               ? (item.overridden ? item.accent : Theme.accent) : Theme.input
        gradient: item.selected && !item.overridden ? selectedFill : null
        Behavior on scale { NumberAnimation { duration: Motion.of(110); easing.type: Easing.OutCubic } }
        Behavior on color { ColorAnimation { duration: Motion.of(200) } }
    }
    Gradient {
        id: selectedFill
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Theme.accent }
        GradientStop { position: 1; color: Theme.accentHover }
    }

    CountBadge {
        anchors.right: face.right
        anchors.bottom: face.bottom
        anchors.rightMargin: -4
        anchors.bottomMargin: -4
        visible: item.badge > 0
        count: item.badge
        cutout: Theme.rail
    }

    HoverHandler {
        id: hover
        target: face
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        target: face
        onTapped: item.tapped()
    }
    TapHandler {
        target: face
        acceptedButtons: Qt.RightButton
        onTapped: point => item.secondaryTapped(face.mapToGlobal(point.position.x, point.position.y))
    }
    AppToolTip {
        visible: hover.hovered && item.label !== ""
        text: item.label
        x: 64
        y: (face.height - height) / 2
    }
}
