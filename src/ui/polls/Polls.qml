pragma Singleton
import QtQuick
import Orvell.Base

// The poll dialog, reachable from any view. Every function returns a promise; see
// PollFlows.qml for what each resolves with.
QtObject {
    id: polls

    // The flows open their dialogs through Widgets, which a singleton of this module cannot
    // import (a load cycle in Qt 6.4), so they live in an object made on first use.
    property QtObject _flows: null

    function _impl() {
        if (!_flows) {
            const component = Qt.createComponent("PollFlows.qml")
            if (component.status === Component.Error) {
                console.warn(component.errorString())
                return null
            }
            _flows = component.createObject(polls)
        }
        return _flows
    }

    function showCreatePollDialog(context, appState, channelId) {
        return _impl().showCreatePollDialog(context, appState, channelId)
    }
}
