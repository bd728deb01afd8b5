import QtQuick
import Orvell
import Orvell.Base

// Shows the loading, sign-in or home screen by the session phase, cross-fading in 250 ms.
Item {
    id: root

    readonly property var state: app.state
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

    ScaledApp {
        anchors.fill: parent
        scale: Theme.uiScale

        FadeSlot {
            shown: root.screen === "loading"
            component: Component { LoadingScreen { appState: root.state } }
        }
        FadeSlot {
            shown: root.screen === "auth"
            component: Component { AuthStandIn { appState: root.state } }
        }
        FadeSlot {
            shown: root.screen === "home"
            component: Component { HomeStandIn { appState: root.state } }
        }
    }
}
