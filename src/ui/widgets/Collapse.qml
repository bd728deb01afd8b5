import QtQuick
import Orvell
import Orvell.Base

// Folds its content away to a zero-high strip (anchored at the top) and back.
Item {
    id: collapse
    property bool collapsed: false
    default property alias content: inner.data

    readonly property real contentHeight: inner.childrenRect.height
    implicitWidth: inner.childrenRect.width
    implicitHeight: collapsed ? 0 : contentHeight
    height: implicitHeight
    // Only while folded or folding: open, its content may stand out (a tile's action bar).
    clip: collapsed || height < contentHeight

    Behavior on implicitHeight { NumberAnimation { duration: Motion.of(200); easing.type: Easing.OutCubic } }

    Item {
        id: inner
        width: parent.width
        height: collapse.contentHeight
        opacity: collapse.collapsed ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Motion.of(160); easing.type: Easing.OutCubic } }
    }
}
