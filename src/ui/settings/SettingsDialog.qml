import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The user's settings: account, voice, notifications, appearance and about, in the shared
// settings frame (a list of pages on a phone). Every opening starts at the account page.
Item {
    id: dialog
    objectName: "settingsDialog"
    property var appState: null
    property var voice: null
    property var keys: null
    property var updater: null
    // Set by showAppDialog().
    property var route: null
    property int page: 0

    readonly property Item _overlay: Overlay.overlay
    readonly property bool phone: _overlay !== null && HomeLayout.isPhone(_overlay.width)
    implicitWidth: phone ? _overlay.width : shell.implicitWidth
    implicitHeight: phone ? _overlay.height : shell.implicitHeight

    StoreActions { id: storeActions; state: dialog.appState }
    MeView { id: meView; appState: dialog.appState }

    function close() {
        if (route)
            route.done(undefined)
    }

    // Asks first; out of voice (awaited), the dialog closed, then the session ends.
    function signOut() {
        Dialogs.confirm(dialog, "Вы уверены, что хотите выйти из учётной записи?", "Выйти",
                        "Выйти").then(yes => {
            if (!yes)
                return
            const voice = dialog.voice
            const leaving = voice && voice.connected ? Widgets.wait(voice.leave()) : Promise.resolve()
            const state = dialog.appState
            leaving.catch(() => {}).then(() => {
                dialog.close()
                if (state)
                    state.signOut()
            })
        })
    }

    function pageFor(index) {
        switch (index) {
        case 0: return accountPage
        case 1: return voicePage
        case 2: return notificationsPage
        case 3: return appearancePage
        case 4: return aboutPage
        }
        return null
    }

    ListModel {
        id: pages
        ListElement { label: "Моя учётная запись"; icon: "qrc:/assets/icons/person.svg"; section: "ПРОФИЛЬ"; sectionStart: true }
        ListElement { label: "Голос и звук"; icon: "qrc:/assets/icons/headset.svg"; section: "ПРИЛОЖЕНИЕ"; sectionStart: true }
        ListElement { label: "Уведомления"; icon: "qrc:/assets/icons/bell.svg"; section: "ПРИЛОЖЕНИЕ"; sectionStart: false }
        ListElement { label: "Внешний вид"; icon: "qrc:/assets/icons/palette.svg"; section: "ПРИЛОЖЕНИЕ"; sectionStart: false }
        ListElement { label: "О программе"; icon: "qrc:/assets/icons/info.svg"; section: "ИНФОРМАЦИЯ"; sectionStart: true }
    }

    PhoneTabs {
        anchors.fill: parent
        visible: dialog.phone
        title: "Настройки"
        tabs: dialog.phone ? pages : null
        pageAt: row => dialog.pageFor(row)
        onCloseRequested: dialog.close()
        footer: Component {
            HoverBox {
                objectName: "settingsPhoneSignOut"
                visible: meView.known
                padding: 14
                tappable: true
                Accessible.role: Accessible.Button
                Accessible.name: "Выйти"
                onTapped: dialog.signOut()
                Row {
                    spacing: 8
                    Text {
                        text: "Выйти"
                        textFormat: Text.PlainText
                        color: Theme.red
                        font.pixelSize: 16 * Theme.textScale
                    }
                    SvgIcon {
                        width: 20
                        height: 20
                        source: "qrc:/assets/icons/logout.svg"
                        color: Theme.red
                    }
                }
            }
        }
    }

    SettingsShell {
        id: shell
        visible: !dialog.phone
        anchors.fill: parent
        title: "Orvell"
        subtitle: "НАСТРОЙКИ"
        navigation: pages
        currentIndex: dialog.page
        page: dialog.pageFor(dialog.page)
        onSelected: index => dialog.page = index
        onCloseRequested: dialog.close()
        picture: Component {
            Image {
                source: "qrc:/assets/icon.png"
                sourceSize: Qt.size(68, 68)
                smooth: true
            }
        }
        footer: meView.known ? footerComponent : null
    }

    Component {
        id: footerComponent
        Row {
            spacing: 10
            Avatar {
                anchors.verticalCenter: parent.verticalCenter
                size: 34
                user: meView.user
                cutout: Theme.sidebar
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 34 - 44 - 20
                Text {
                    width: parent.width
                    text: meView.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textStrong
                    font.pixelSize: 13 * Theme.textScale
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    text: "@" + meView.username
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.muted
                    font.pixelSize: 11.5 * Theme.textScale
                }
            }
            IconAction {
                objectName: "settingsSignOut"
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                icon: "qrc:/assets/icons/logout.svg"
                iconSize: 19
                iconColor: Theme.red
                tooltip: "Выйти из аккаунта"
                Accessible.role: Accessible.Button
                Accessible.name: "Выйти из аккаунта"
                onTapped: dialog.signOut()
            }
        }
    }

    Component {
        id: accountPage
        AccountTab { appState: dialog.appState; actions: storeActions; me: meView }
    }
    Component {
        id: voicePage
        VoiceTab { appState: dialog.appState; voice: dialog.voice; keys: dialog.keys }
    }
    Component {
        id: notificationsPage
        NotificationsTab { appState: dialog.appState }
    }
    Component {
        id: appearancePage
        AppearanceTab {}
    }
    Component {
        id: aboutPage
        AboutTab { updater: dialog.updater }
    }
}
