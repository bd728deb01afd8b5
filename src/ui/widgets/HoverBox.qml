import QtQuick
import Orvell
import Orvell.Base

// A box that lights up under the pointer and, with a tap action, grows a little on hover and
// shrinks while pressed. Children read `hovered` to change with it.
//
// A decoration is { color, radius, borderColor, borderWidth, padding }, every key optional.
Item {
    id: box
    property bool tappable: false
    property bool secondaryTappable: false
    property color fixedColor: "transparent"
    property bool hasFixedColor: false
    property color hoverColor: Theme.hover
    property real radius: 0
    property real padding: 0
    property var decoration: null
    property var hoverDecoration: null
    default property alias content: inner.data

    readonly property bool hovered: hover.hovered
    property bool pressed: false

    signal tapped()
    signal secondaryTapped(point globalPos)

    readonly property string fill: Kit.hoverFill(hovered, hoverDecoration !== null,
                                                 decoration !== null, hasFixedColor)
    readonly property var chosen: fill === "hoverDecoration" ? hoverDecoration
                                : fill === "decoration" ? decoration : null
    readonly property real innerPadding: Kit.hoverPadding(padding,
                                                          chosen && chosen.padding !== undefined ? chosen.padding : 0)

    implicitWidth: inner.childrenRect.width + 2 * innerPadding
    implicitHeight: inner.childrenRect.height + 2 * innerPadding

    scale: Kit.hoverScale(pressed, hovered, tappable)
    Behavior on scale {
        NumberAnimation { duration: box.pressed ? Motion.of(90) : Motion.of(150); easing.type: Easing.OutCubic }
    }

    Rectangle {
        anchors.fill: parent
        radius: box.chosen && box.chosen.radius !== undefined ? box.chosen.radius : box.radius
        color: box.chosen ? (box.chosen.color !== undefined ? box.chosen.color : "transparent")
             : box.fill === "fixedColor" ? box.fixedColor
             : box.fill === "hoverColor" ? box.hoverColor : "transparent"
        border.color: box.chosen && box.chosen.borderColor !== undefined ? box.chosen.borderColor : "transparent"
        border.width: box.chosen && box.chosen.borderWidth !== undefined ? box.chosen.borderWidth : 0
        Behavior on color { ColorAnimation { duration: Motion.of(150); easing.type: Easing.OutCubic } }
    }

    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: box.innerPadding
        Behavior on anchors.margins { NumberAnimation { duration: Motion.of(150); easing.type: Easing.OutCubic } }
    }

    HoverHandler {
        id: hover
        cursorShape: box.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    MouseArea {
        anchors.fill: parent
        enabled: box.tappable || box.secondaryTappable
        acceptedButtons: (box.tappable ? Qt.LeftButton : Qt.NoButton)
                         | (box.secondaryTappable ? Qt.RightButton : Qt.NoButton)
        cursorShape: box.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPressed: function(mouse) {
            if (mouse.button === Qt.LeftButton && !Motion.reduced)
                box.pressed = true
        }
        onReleased: box.pressed = false
        onCanceled: box.pressed = false
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton)
                box.secondaryTapped(mapToGlobal(mouse.x, mouse.y))
            else
                box.tapped()
        }
    }
}
