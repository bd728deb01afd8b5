import QtQuick
import QtMultimedia
import Qt5Compat.GraphicalEffects

// A video cut to a circle, cropped to fill; optionally mirrored (one's own camera).
Item {
    id: round
    property bool mirrored: false
    readonly property alias output: output

    VideoOutput {
        id: output
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectCrop
        visible: false
        transform: Scale {
            origin.x: output.width / 2
            xScale: round.mirrored ? -1 : 1
        }
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: width / 2
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: output
        maskSource: mask
    }
}
