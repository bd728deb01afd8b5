import QtQuick
import Orvell
import Orvell.Base

// Moves its content 2 pixels to the right while `active` (list rows, on hover).
Item {
    id: nudge
    property bool active: false
    default property alias content: inner.data

    implicitWidth: inner.childrenRect.width
    implicitHeight: inner.childrenRect.height

    Item {
        id: inner
        anchors.fill: parent
        transform: Translate {
            x: nudge.active && !Motion.reduced ? 2 : 0
            Behavior on x { NumberAnimation { duration: Motion.of(150); easing.type: Easing.OutCubic } }
        }
    }
}
