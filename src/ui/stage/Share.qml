pragma Singleton
import QtQuick

// The screen-share picker, reachable from any view.
QtObject {
    id: share

    // The picker opens through Widgets, which a singleton of this module cannot import (a load
    // cycle in Qt 6.4), so it lives in an object made on first use.
    property QtObject _flows: null

    // Resolves with true once a share was asked for.
    function showSharePicker(context, voice) {
        if (!_flows) {
            const component = Qt.createComponent("ShareFlows.qml")
            if (component.status === Component.Error) {
                console.warn(component.errorString())
                return Promise.resolve(false)
            }
            _flows = component.createObject(share)
        }
        return _flows.showSharePicker(context, voice)
    }
}
