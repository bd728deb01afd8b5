import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// One server's settings: the pages the user's rights open, in the shared settings frame. Tabs
// follow the rights live; the window closes itself once the server is gone.
Item {
    id: window
    objectName: "serverSettings"
    property var appState: null
    property var voice: null
    property var storeActions: null
    property real guildId: 0
    // Set by showAppDialog().
    property var route: null

    readonly property Item _overlay: Overlay.overlay
    // The phone layout shows the tabs as a list of pages over the whole window.
    readonly property bool phone: _overlay !== null && HomeLayout.isPhone(_overlay.width)
    implicitWidth: phone ? _overlay.width : shell.implicitWidth
    implicitHeight: phone ? _overlay.height : shell.implicitHeight

    ServerSettingsView {
        id: settingsView
        objectName: "serverSettingsView"
        appState: window.appState
        guildId: window.guildId
        onGuildChanged: window.closeIfGone()
    }

    function close() {
        if (route)
            route.done(undefined)
    }
    function closeIfGone() {
        // Shows nothing for that frame, then closes; the inputs may still be arriving now.
        if (!settingsView.guildKnown)
            Qt.callLater(window._closeIfStillGone)
    }
    function _closeIfStillGone() {
        if (!settingsView.guildKnown)
            window.close()
    }
    Component.onCompleted: closeIfGone()

    function pageFor(tab) {
        switch (tab) {
        case 1: return overviewPage
        case 2: return rolesPage
        case 3: return emojiPage
        case 4: return stickersPage
        case 5: return soundsPage
        case 6: return membersPage
        case 7: return bansPage
        case 8: return auditPage
        }
        return null
    }

    PhoneTabs {
        anchors.fill: parent
        visible: window.phone && settingsView.guildKnown
        title: settingsView.name
        tabs: window.phone ? settingsView : null
        pageAt: row => window.pageFor(settingsView.tabAt(row))
        onCloseRequested: window.close()
    }

    SettingsShell {
        id: shell
        visible: !window.phone && settingsView.guildKnown
        anchors.fill: parent
        title: settingsView.name
        subtitle: "НАСТРОЙКИ СЕРВЕРА"
        navigation: settingsView
        currentIndex: settingsView.openRow
        page: window.pageFor(settingsView.openTab)
        onSelected: index => settingsView.select(index)
        onCloseRequested: window.close()
        picture: Component {
            Rectangle {
                radius: 10
                color: Theme.accent
                Text {
                    anchors.centerIn: parent
                    visible: settingsView.iconId === ""
                    text: settingsView.headerLetter
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 15 * Theme.textScale
                    font.bold: true
                }
                AuthImage {
                    visible: settingsView.iconId !== ""
                    anchors.fill: parent
                    fileId: settingsView.iconId
                    radius: 10
                }
            }
        }
    }

    Component {
        id: overviewPage
        OverviewTab {
            appState: window.appState
            storeActions: window.storeActions
            guildId: window.guildId
            view: settingsView
        }
    }
    Component {
        id: rolesPage
        RolesTab { appState: window.appState; guildId: window.guildId }
    }
    Component {
        id: emojiPage
        EmojiTab { appState: window.appState; guildId: window.guildId }
    }
    Component {
        id: stickersPage
        StickersTab { appState: window.appState; guildId: window.guildId }
    }
    Component {
        id: soundsPage
        SoundsTab { appState: window.appState; voice: window.voice; guildId: window.guildId }
    }
    Component {
        id: membersPage
        AdminMembersTab { appState: window.appState; guildId: window.guildId }
    }
    Component {
        id: bansPage
        BansTab { appState: window.appState; guildId: window.guildId }
    }
    Component {
        id: auditPage
        AuditLogTab { appState: window.appState; guildId: window.guildId }
    }
}
