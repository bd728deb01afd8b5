import QtQuick
import Orvell
import Orvell.Base

// The member list beside the chat: the selected server's members, or an open group's.
Loader {
    id: pane
    property Item home

    sourceComponent: home.model.homeSelected ? groupMembers : serverMembers

    Component {
        id: serverMembers
        MemberList {
            appState: pane.home.appState
            voice: pane.home.voice
            onProfileRequested: (userId, guildId, item) => pane.home.showProfileFrom(item, userId, guildId)
        }
    }
    Component {
        id: groupMembers
        DMMembers {
            appState: pane.home.appState
            conversationId: pane.home.model.selectedChannelId
            onProfileRequested: (userId, item) => pane.home.showProfileFrom(item, userId, 0)
        }
    }
}
