pragma Singleton
import QtQuick
import Orvell.Base

// The soundboard panel and a server's sounds dialog, reachable from any view. Every function
// returns a promise; see SoundsFlows.qml for what each resolves with.
QtObject {
    id: sounds

    // The flows open their dialogs through Widgets, which a singleton of this module cannot
    // import (a load cycle in Qt 6.4), so they live in an object made on first use.
    property QtObject _flows: null

    function _impl() {
        if (!_flows) {
            const component = Qt.createComponent("SoundsFlows.qml")
            if (component.status === Component.Error) {
                console.warn(component.errorString())
                return null
            }
            _flows = component.createObject(sounds)
        }
        return _flows
    }

    function showSoundboard(context, anchor, appState, voice) {
        const flows = _impl()
        return flows ? flows.showSoundboard(context, anchor, appState, voice) : Promise.resolve()
    }
    function showSoundsSettings(context, appState, voice, guildId) {
        const flows = _impl()
        return flows ? flows.showSoundsSettings(context, appState, voice, guildId)
                     : Promise.resolve()
    }
    function addSound(context, appState, voice, guildId) {
        const flows = _impl()
        return flows ? flows.addSound(context, appState, voice, guildId) : Promise.resolve(false)
    }
}
