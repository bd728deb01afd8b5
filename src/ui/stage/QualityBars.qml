import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// A connection's grade as four rising bars, the first few lit in the grade's colour.
Item {
    id: bars
    objectName: "qualityBars"
    property real size: 14
    // "excellent", "good", "poor", "lost" or "unknown"
    property string quality: "unknown"

    readonly property var grade: StageRules.qualityGrade(quality)

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Repeater {
        model: 4
        Rectangle {
            required property int index
            readonly property bool lit: index < bars.grade.bars
            x: index * (bars.size - bars.size / 5) / 3
            y: bars.size - height
            width: bars.size / 5
            height: (index + 1) * bars.size / 4
            radius: 1
            color: lit ? Theme[bars.grade.colorRole] : Theme.faint
            opacity: lit ? 1 : 0.4
        }
    }
    HoverHandler { id: hover }
    AppToolTip {
        visible: hover.hovered
        text: bars.grade.tooltip
    }
}
