import QtQuick
import QtQuick.Shapes

// An indeterminate progress circle: a three-quarter arc turning once a second.
Item {
    id: spinner
    property real size: 20
    property real lineWidth: 2
    property color color: "white"

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Shape {
        id: arc
        anchors.fill: parent
        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.size / 2
                centerY: spinner.size / 2
                radiusX: (spinner.size - spinner.lineWidth) / 2
                radiusY: (spinner.size - spinner.lineWidth) / 2
                startAngle: 0
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
