pragma Singleton
import QtQuick
import Orvell.Base

// Opens the full-window media viewer.
QtObject {
    property Component _component: null

    // The viewer over the window of `context`, on `list` at `index`; null without a window.
    function show(context, state, list, index) {
        const root = Kit.rootOf(context)
        if (!root)
            return null
        if (!_component) {
            _component = Qt.createComponent("MediaViewer.qml")
            if (_component.status === Component.Error) {
                console.warn(_component.errorString())
                return null
            }
        }
        const viewer = _component.createObject(root, { state: state, items: list, current: index })
        viewer.closed.connect(function() {
            if (viewer && typeof viewer.destroy === "function")
                viewer.destroy()
        })
        viewer.open()
        return viewer
    }
}
