import QtQuick
import Orvell
import Orvell.Base

// The pane beside the rail: the selected server's channel sidebar, or at home the
// conversation list.
Loader {
    id: pane
    property Item home

    sourceComponent: home.model.homeSelected ? conversations : channels

    Component {
        id: channels
        ChannelSidebar {
            appState: pane.home.appState
            voice: pane.home.voice
            onSettingsRequested: pane.home.openSettings()
            onProfileRequested: (userId, guildId, item) => pane.home.showProfileFrom(item, userId, guildId)
        }
    }
    Component {
        id: conversations
        HomeSidebar {
            appState: pane.home.appState
            actions: pane.home.actions
            voice: pane.home.voice
            onSettingsRequested: pane.home.openSettings()
        }
    }
}
