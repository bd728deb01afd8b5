import QtQuick
import QtQuick.Window

// The resize borders of the frameless window: each edge and corner asks the window manager to
// resize from there. Nothing while maximised.
Item {
    id: edges
    property Window window: Window.window
    property real thickness: 5
    readonly property bool active: window && window.visibility !== Window.Maximized
                                   && window.visibility !== Window.FullScreen

    anchors.fill: parent
    visible: active
    z: 1000

    Edge { x: 0; y: edges.thickness; width: edges.thickness; height: edges.height - 2 * edges.thickness; which: Qt.LeftEdge; cursor: Qt.SizeHorCursor }
    Edge { x: edges.width - edges.thickness; y: edges.thickness; width: edges.thickness; height: edges.height - 2 * edges.thickness; which: Qt.RightEdge; cursor: Qt.SizeHorCursor }
    Edge { x: edges.thickness; y: 0; width: edges.width - 2 * edges.thickness; height: edges.thickness; which: Qt.TopEdge; cursor: Qt.SizeVerCursor }
    Edge { x: edges.thickness; y: edges.height - edges.thickness; width: edges.width - 2 * edges.thickness; height: edges.thickness; which: Qt.BottomEdge; cursor: Qt.SizeVerCursor }
    Edge { x: 0; y: 0; width: edges.thickness; height: edges.thickness; which: Qt.TopEdge | Qt.LeftEdge; cursor: Qt.SizeFDiagCursor }
    Edge { x: edges.width - edges.thickness; y: 0; width: edges.thickness; height: edges.thickness; which: Qt.TopEdge | Qt.RightEdge; cursor: Qt.SizeBDiagCursor }
    Edge { x: 0; y: edges.height - edges.thickness; width: edges.thickness; height: edges.thickness; which: Qt.BottomEdge | Qt.LeftEdge; cursor: Qt.SizeBDiagCursor }
    Edge { x: edges.width - edges.thickness; y: edges.height - edges.thickness; width: edges.thickness; height: edges.thickness; which: Qt.BottomEdge | Qt.RightEdge; cursor: Qt.SizeFDiagCursor }

    component Edge: MouseArea {
        property int which: 0
        property int cursor: Qt.ArrowCursor
        cursorShape: cursor
        hoverEnabled: true
        onPressed: if (edges.window) edges.window.startSystemResize(which)
    }
}
