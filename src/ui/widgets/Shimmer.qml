import QtQuick
import Orvell
import Orvell.Base

// A loading skeleton with a band of light sweeping across it every 1300 ms. The skeleton is
// made of SkeletonBlock children; under reduced motion they are shown plain.
Item {
    id: shimmer
    default property alias content: holder.data
    property real phase: 0

    readonly property bool running: !Motion.reduced
    readonly property color base: Theme.input
    readonly property color highlight: Kit.shimmerHighlight(base, Theme.isLight)
    readonly property point span: Kit.shimmerSpan(width, phase)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1300
        loops: Animation.Infinite
        running: shimmer.running && shimmer.visible
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
