import QtQuick
import Orvell
import Orvell.Base

// How the quick switcher and the shortcuts help are opened. Reached through the Switcher
// singleton.
QtObject {
    readonly property Component _switcher: Component { QuickSwitcher {} }
    readonly property Component _help: Component { ShortcutsHelp {} }

    function showQuickSwitcher(context, appState, actions, voice) {
        return Widgets.showAppDialog(_switcher, context, "#99000000", {
            origin: context || null,
            appState: appState || null,
            actions: actions || null,
            voice: voice || null
        }).then(result => result === true)
    }

    function showShortcutsHelp(context) {
        return Widgets.showAppDialog(_help, context).then(() => undefined)
    }
}
