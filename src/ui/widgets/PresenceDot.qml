import QtQuick
import Orvell
import Orvell.Base

// A presence as a coloured dot: a crescent for idle, a bar for do-not-disturb, a ring for
// offline. The shapes are cut with `cutout`, the colour behind the dot.
Item {
    id: dot
    property string presence: "offline" // "online", "idle", "dnd" or "offline"
    property real size: 10
    property color cutout: Theme.sidebar

    width: size
    height: size
    clip: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: dot.presence === "online" ? Theme.green
             : dot.presence === "idle" ? Theme.yellow
             : dot.presence === "dnd" ? Theme.red
             : Theme.faint
    }
    Rectangle {
        visible: dot.presence === "idle"
        x: -0.12 * dot.size
        y: -0.12 * dot.size
        width: 0.62 * dot.size
        height: width
        radius: width / 2
        color: dot.cutout
    }
    Rectangle {
        visible: dot.presence === "dnd"
        anchors.centerIn: parent
        width: 0.6 * dot.size
        height: 0.2 * dot.size
        radius: height / 2
        color: dot.cutout
    }
    Rectangle {
        visible: dot.presence === "offline"
        anchors.centerIn: parent
        width: 0.45 * dot.size
        height: width
        radius: width / 2
        color: dot.cutout
    }
}
