import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The pinned-messages popover: under the pin button, right edges aligned where possible; at
// least 200 high, moving up near the bottom of a short window.
Popup {
    id: popover
    objectName: "pinsPopover"
    property real channelId: 0
    property var appState: null
    property string channelName: ""
    property point anchor
    readonly property rect geometry: HomeLayout.pinsGeometry(anchor,
        Qt.size(parent ? parent.width : 0, parent ? parent.height : 0))

    parent: Overlay.overlay
    modal: true
    // Takes the keys, so that Escape closes it.
    focus: true
    dim: true
    padding: 0
    x: geometry.x
    y: geometry.y
    width: geometry.width
    height: geometry.height

    // A transparent barrier: a click outside closes it.
    Overlay.modal: Item { objectName: "pins" }
    background: Item {
        Elevation { anchors.fill: parent; radius: Theme.menuRadius; depth: 12 }
        Rectangle { anchors.fill: parent; radius: Theme.menuRadius; color: Theme.sidebar }
    }
    contentItem: PinsPanel {
        appState: popover.appState
        channelId: popover.channelId
        onJumped: popover.close()
    }

    // Fixed durations.
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }
}
