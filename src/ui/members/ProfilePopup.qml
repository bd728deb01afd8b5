import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The profile card as it floats over the window: a transparent barrier that closes it on a
// click, and an entrance that fades in while sliding up by 2 % of the card's height.
Popup {
    id: popup
    property var appState: null
    property var actions: null
    property var voice: null
    property real userId: 0
    property real guildId: 0
    // Where the card goes and the most it may take, from ProfileRules.cardPlacement.
    property rect place: Qt.rect(8, 8, 320, 460)

    parent: Overlay.overlay
    modal: true
    // Dimmed with a clear barrier: the window stays as it was, and the barrier carries a name.
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    x: place.x
    y: place.y
    width: place.width
    height: card.implicitHeight
    background: null

    // Callers without store actions of their own (a message's author) get the card's.
    StoreActions { id: ownActions; state: popup.appState }

    Overlay.modal: Item {
        Accessible.name: "profile"
    }

    contentItem: ProfileCard {
        id: card
        appState: popup.appState
        actions: popup.actions ? popup.actions : ownActions
        voice: popup.voice
        userId: popup.userId
        guildId: popup.guildId
        maxHeight: popup.place.height
        transform: Translate { id: slide }
        onCloseRequested: popup.close()
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.of(140); easing.type: Easing.OutCubic }
        NumberAnimation { target: slide; property: "y"; from: popup.height * 0.02; to: 0; duration: Motion.of(140); easing.type: Easing.OutCubic }
    }
}
