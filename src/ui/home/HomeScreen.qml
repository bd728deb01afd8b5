import QtQuick
import Orvell
import Orvell.Base

// The main window's content in the ready phase: the desktop row of panes, or below 700 wide
// the two-page phone layout. Owns the member-list toggle, the search query and the phone page
// (in `model`), and shows the store's notices as toasts while it exists.
Rectangle {
    id: screen
    objectName: "homeScreen"
    property var appState
    property var voice: null
    // The global keys, for binding push-to-talk (none in tests).
    property var keys: null
    // The self-update's view (none in tests).
    property var updater: null

    readonly property bool isPhone: HomeLayout.isPhone(width)
    readonly property bool wide: HomeLayout.isWide(width)
    readonly property real sidebarWidth: HomeLayout.sidebarWidth(width, Theme.sidebarWidth)
    readonly property real membersWidth: HomeLayout.membersWidth(width, Theme.membersWidth)

    color: Theme.rail

    HomeModel {
        id: homeModel
        objectName: "homeModel"
        state: screen.appState
        wide: screen.wide
        phone: screen.isPhone
        membersLeft: HomeLayout.membersLeft(Theme.layoutOrder)
        stageVisible: screen.voice ? screen.voice.stageVisible : false
        stageGuildId: screen.voice ? screen.voice.guildId : 0
    }
    property alias model: homeModel

    // Ends with the screen, so no notice is shown once it has gone.
    Connections {
        target: screen.appState
        function onNotices(text) { Widgets.showSnack(screen, text) }
    }

    // The pinned-messages popover of a channel, under the pin button whose bottom-right corner
    // is `anchor` (window coordinates).
    function showPins(channelId, channelName, anchor) {
        const popover = pinsComponent.createObject(screen, {
            channelId: channelId, channelName: channelName, anchor: anchor, appState: screen.appState })
        popover.closed.connect(function() {
            // Also reached while the window itself goes away.
            if (popover && typeof popover.destroy === "function")
                popover.destroy()
        })
        popover.open()
    }

    StoreActions { id: storeActions; state: screen.appState }
    property alias actions: storeActions

    AppShortcuts {
        appState: screen.appState
        actions: storeActions
        voice: screen.voice
        onSettingsRequested: screen.openSettings()
    }

    function addServer() {
        Dialogs.showAddGuildDialog(screen, storeActions, screen.appState)
    }

    // A person's profile card, anchored at the item that asked for it.
    function showProfileFrom(item, userId, guildId) {
        Profiles.showProfileFrom(item ? item : screen, screen.appState, storeActions, screen.voice,
                                 userId, guildId)
    }

    function openSettings() {
        Widgets.showAppDialog(settingsDialog, screen, undefined, {
            appState: screen.appState,
            voice: screen.voice,
            keys: screen.keys,
            updater: screen.updater
        })
    }

    // The system back gesture: never leaves the home screen.
    function systemBack() {
        if (isPhone && homeModel.phonePage === "main")
            homeModel.phoneBack()
    }

    Loader {
        anchors.fill: parent
        sourceComponent: screen.isPhone ? phoneLayout : desktopLayout
    }

    // Over everything: the card of a call ringing in a conversation.
    IncomingCallOverlay {
        anchors.fill: parent
        appState: screen.appState
        voice: screen.voice
    }

    Component {
        id: desktopLayout
        DesktopLayout { home: screen }
    }
    Component {
        id: phoneLayout
        PhoneLayout { home: screen }
    }
    Component {
        id: settingsDialog
        SettingsDialog {}
    }
    Component {
        id: pinsComponent
        PinsPopover {}
    }
}
