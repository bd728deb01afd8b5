import QtQuick
import Orvell
import Orvell.Base

// The title bar above the loading, sign-in or home screen, chosen by the session phase and
// cross-faded in 250 ms. Only the screens follow the interface scale.
Item {
    id: root

    required property AppHost app
    readonly property var state: root.app.state
    // Before start-up has made the store, the loading screen shows.
    readonly property string screen: {
        if (!state)
            return "loading"
        switch (state.phaseName) {
        case "loggedOut":
            return "auth"
        case "ready":
            return "home"
        default:
            return "loading"
        }
    }

    AppTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    ScaledApp {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        scale: Theme.uiScale

        FadeSlot {
            shown: root.screen === "loading"
            component: Component { LoadingScreen { appState: root.state } }
        }
        FadeSlot {
            shown: root.screen === "auth"
            component: Component { AuthScreen { appState: root.state } }
        }
        FadeSlot {
            shown: root.screen === "home"
            component: Component { HomeScreen { appState: root.state; voice: root.app.voice; keys: root.app.keys; updater: root.app.updater || null } }
        }
    }
}
