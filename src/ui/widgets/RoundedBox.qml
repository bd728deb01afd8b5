import QtQuick
import QtQuick.Shapes

// A box whose top and bottom corners may differ in radius, with an optional border.
Shape {
    id: box
    property real topRadius: 8
    property real bottomRadius: 8
    property color color: "transparent"
    property color borderColor: "transparent"
    property real borderWidth: 0

    readonly property real _t: Math.min(topRadius, width / 2, height / 2)
    readonly property real _b: Math.min(bottomRadius, width / 2, height / 2)
    // Smooth edges without a curve renderer.
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        fillColor: box.color
        strokeColor: box.borderWidth > 0 ? box.borderColor : "transparent"
        strokeWidth: box.borderWidth
        readonly property real inset: box.borderWidth / 2
        startX: inset + box._t
        startY: inset
        PathLine { x: box.width - box.borderWidth / 2 - box._t; y: box.borderWidth / 2 }
        PathArc {
            x: box.width - box.borderWidth / 2
            y: box.borderWidth / 2 + box._t
            radiusX: box._t
            radiusY: box._t
        }
        PathLine { x: box.width - box.borderWidth / 2; y: box.height - box.borderWidth / 2 - box._b }
        PathArc {
            x: box.width - box.borderWidth / 2 - box._b
            y: box.height - box.borderWidth / 2
            radiusX: box._b
            radiusY: box._b
        }
        PathLine { x: box.borderWidth / 2 + box._b; y: box.height - box.borderWidth / 2 }
        PathArc {
            x: box.borderWidth / 2
            y: box.height - box.borderWidth / 2 - box._b
            radiusX: box._b
            radiusY: box._b
        }
        PathLine { x: box.borderWidth / 2; y: box.borderWidth / 2 + box._t }
        PathArc {
            x: box.borderWidth / 2 + box._t
            y: box.borderWidth / 2
            radiusX: box._t
            radiusY: box._t
        }
    }
}
