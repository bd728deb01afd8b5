import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// A modal bottom sheet: the body at 75 % of the window's height, sliding up.
Popup {
    id: sheet
    property Component body

    parent: Overlay.overlay
    modal: true
    padding: 0
    width: parent ? parent.width : 0
    height: parent ? Math.round(parent.height * 0.75) : 0
    x: 0
    y: parent ? parent.height - height : 0

    Overlay.modal: Rectangle { color: "#80000000" }
    background: Rectangle { color: Theme.sidebar; radius: 12 }
    contentItem: Loader { sourceComponent: sheet.body }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; to: sheet.parent ? sheet.parent.height - sheet.height : 0; duration: Motion.of(220); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.of(150) }
    }
}
