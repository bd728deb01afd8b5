import QtQuick
import Orvell
import Orvell.Base

// How the voice settings open. Reached through the VoiceSettings singleton.
QtObject {
    readonly property Component _page: Component { VoiceSettingsPage {} }

    function show(context, voice, appState, keys) {
        return Widgets.showAppDialog(_page, context, undefined, {
            voice: voice || null,
            appState: appState || null,
            keys: keys || null
        })
    }
}
