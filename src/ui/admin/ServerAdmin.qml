pragma Singleton
import QtQuick
import Orvell.Base

// A server's settings window, reachable from any view. Returns a promise that resolves once the
// window is closed.
QtObject {
    id: admin

    // The flows open their dialogs through Widgets, which a singleton of this module cannot
    // import (a load cycle in Qt 6.4), so they live in an object made on first use.
    property QtObject _flows: null

    function _impl() {
        if (!_flows) {
            const component = Qt.createComponent("ServerSettingsFlows.qml")
            if (component.status === Component.Error) {
                console.warn(component.errorString())
                return null
            }
            _flows = component.createObject(admin)
        }
        return _flows
    }

    function showServerSettings(context, appState, voice, storeActions, guildId) {
        const flows = _impl()
        return flows ? flows.showServerSettings(context, appState, voice, storeActions, guildId)
                     : Promise.resolve()
    }
}
