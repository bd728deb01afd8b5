pragma Singleton
import QtQuick
import Orvell.Base

// The voice settings, reachable from any view until the settings dialog hosts the page itself.
QtObject {
    id: voiceSettings

    // The host opens its dialog through Widgets, which a singleton of this module cannot import
    // (a load cycle in Qt 6.4), so it lives in an object made on first use.
    property QtObject _flows: null

    function _impl() {
        if (!_flows) {
            const component = Qt.createComponent("VoiceSettingsFlows.qml")
            if (component.status === Component.Error) {
                console.warn(component.errorString())
                return null
            }
            _flows = component.createObject(voiceSettings)
        }
        return _flows
    }

    // Opens the voice page over the window of `context`. `voice` is the app's VoiceView,
    // `appState` the store (its preferences) and `keys` the GlobalKeysView (without one the
    // input-mode card is left out). Resolves once the page is closed.
    function show(context, voice, appState, keys) {
        const flows = _impl()
        return flows ? flows.show(context, voice, appState, keys) : Promise.resolve(undefined)
    }
}
