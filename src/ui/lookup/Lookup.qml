pragma Singleton
import QtQuick
import Orvell.Base

// Forwarding, reachable from any view. Every function returns a promise; see LookupFlows.qml for
// what each resolves with.
QtObject {
    id: lookup

    // The flows open their dialogs through Widgets, which a singleton of this module cannot
    // import (a load cycle in Qt 6.4), so they live in an object made on first use.
    property QtObject _flows: null

    function _impl() {
        if (!_flows) {
            const component = Qt.createComponent("LookupFlows.qml")
            if (component.status === Component.Error) {
                console.warn(component.errorString())
                return null
            }
            _flows = component.createObject(lookup)
        }
        return _flows
    }

    function showForwardDialog(context, appState, channelId, messageId) {
        return _impl().showForwardDialog(context, appState, channelId, messageId)
    }
}
