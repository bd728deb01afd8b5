import QtQuick
import Orvell
import Orvell.Base

// How a server's settings window opens. Reached through the ServerAdmin singleton.
QtObject {
    readonly property Component _window: Component { ServerSettings {} }

    function showServerSettings(context, appState, voice, storeActions, guildId) {
        return Widgets.showAppDialog(_window, context, undefined, {
            appState: appState || null,
            voice: voice || null,
            storeActions: storeActions || null,
            guildId: guildId
        })
    }
}
