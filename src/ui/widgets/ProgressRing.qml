import QtQuick
import QtQuick.Shapes
import Orvell
import Orvell.Base

// A round progress mark: the arc of `value` (0 … 1), or a turning arc while it is 0.
Item {
    id: ring
    property real value: 0
    property color color: "white"
    property color track: Qt.rgba(1, 1, 1, 0.25)
    property real lineWidth: 3
    readonly property bool indeterminate: value <= 0

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            fillColor: "transparent"
            strokeColor: ring.track
            strokeWidth: ring.lineWidth
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.width / 2 - ring.lineWidth / 2
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 360
            }
        }
    }
    Shape {
        id: arc
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            fillColor: "transparent"
            strokeColor: ring.color
            strokeWidth: ring.lineWidth
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.width / 2 - ring.lineWidth / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: ring.indeterminate ? 90 : 360 * Math.min(1, ring.value)
            }
        }
        RotationAnimation on rotation {
            running: ring.indeterminate && ring.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
