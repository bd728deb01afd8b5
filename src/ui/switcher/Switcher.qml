pragma Singleton
import QtQuick
import Orvell.Base

// The quick switcher and the shortcuts help, reachable from any view. Both return a promise
// that resolves when the dialog closes.
QtObject {
    id: switcher

    // The flows open their dialogs through Widgets, which a singleton of this module cannot
    // import (a load cycle in Qt 6.4), so they live in an object made on first use.
    property QtObject _flows: null

    function _impl() {
        if (!_flows) {
            const component = Qt.createComponent("SwitcherFlows.qml")
            if (component.status === Component.Error) {
                console.warn(component.errorString())
                return null
            }
            _flows = component.createObject(switcher)
        }
        return _flows
    }

    // Resolves with true when a place was chosen (its action is then under way), else false.
    // `actions` (StoreActions) opens conversations with friends; `voice` (VoiceView) joins
    // voice channels; either may be null.
    function showQuickSwitcher(context, appState, actions, voice) {
        return _impl().showQuickSwitcher(context, appState, actions, voice)
    }
    function showShortcutsHelp(context) {
        return _impl().showShortcutsHelp(context)
    }
}
