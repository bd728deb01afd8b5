import QtQuick

// A soft shadow under a rounded shape, from layered translucent outlines (no shader effects,
// so it also draws with the software renderer). `depth` is the elevation in pixels.
Item {
    id: shadow
    property real radius: 0
    property real depth: 8
    property color color: "black"
    property real strength: 0.28
    // How far the light sits above: 0 makes a glow all round.
    property real lift: depth / 4

    Repeater {
        model: 6
        Rectangle {
            required property int index
            readonly property real grow: shadow.depth * (index + 1) / 6
            x: -grow / 2
            y: -grow / 2 + shadow.lift
            width: shadow.width + grow
            height: shadow.height + grow
            radius: shadow.radius + grow / 2
            color: shadow.color
            opacity: shadow.strength / 6 * (6 - index) / 3.5
        }
    }
}
