import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The chat area: the voice stage, a server's channel with its header and side panes, the
// friends view, or a conversation; which one the home model's plan says.
Rectangle {
    id: area
    objectName: "chatArea"
    property Item home
    property bool wide: false
    property bool phone: false
    readonly property var model: home.model
    readonly property string content: model.chatContent

    color: Theme.chat

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: area.content !== "stage" && area.content !== "friends"

        ChannelHeader {
            Layout.fillWidth: true
            visible: area.model.chatHeader
            home: area.home
            wide: area.wide
            phone: area.phone
        }
        DMCallPanel {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            appState: area.home.appState
            voice: area.home.voice
            conversationId: area.content === "conversation" ? area.model.selectedChannelId : 0
            videoGrid: Component {
                CallVideoGrid {
                    voice: area.home.voice
                    appState: area.home.appState
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            CenteredMessage {
                objectName: "noServersMessage"
                anchors.fill: parent
                visible: area.content === "noServers"
                icon: "qrc:/assets/icons/forum.svg"
                title: "У вас пока нет серверов"
                subtitle: "Создайте свой сервер для друзей или присоединитесь по коду приглашения."
                AppButton {
                    text: "Создать или присоединиться"
                    onClicked: area.home.addServer()
                }
            }
            Spinner {
                anchors.centerIn: parent
                visible: area.content === "loading"
                size: 32
                lineWidth: 3
                color: Theme.accent
            }
            CenteredMessage {
                objectName: "noChannelMessage"
                anchors.fill: parent
                visible: area.content === "noChannel"
                icon: "qrc:/assets/icons/hash.svg"
                title: "Здесь нет текстовых каналов"
                subtitle: "Создать канал можно в меню сервера."
            }
            RowLayout {
                anchors.fill: parent
                spacing: 0
                visible: area.content === "channel" || area.content === "conversation"

                MembersPane {
                    objectName: "membersLeftPane"
                    Layout.fillHeight: true
                    Layout.preferredWidth: area.home.membersWidth
                    visible: area.model.membersLeftPane
                    active: visible
                    home: area.home
                }
                ChannelSwitch {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    channelId: area.model.selectedChannelId
                    model: area.model
                }
                Loader {
                    Layout.fillHeight: true
                    Layout.preferredWidth: 420
                    active: area.model.searchPane
                    visible: active
                    sourceComponent: SearchPanel {
                        appState: area.home.appState
                        guildId: area.model.selectedGuildId
                        query: area.model.searchQuery
                        onCloseRequested: area.model.searchQuery = ""
                    }
                }
                MembersPane {
                    objectName: "membersRightPane"
                    Layout.fillHeight: true
                    Layout.preferredWidth: area.home.membersWidth
                    visible: area.model.membersRightPane
                    active: visible
                    home: area.home
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: area.content === "friends"
        visible: active
        sourceComponent: FriendsView {
            appState: area.home.appState
            actions: area.home.actions
            voice: area.home.voice
            onProfileRequested: (userId, item) => area.home.showProfileFrom(item, userId, 0)
        }
    }

    Loader {
        anchors.fill: parent
        active: area.content === "stage"
        visible: active
        sourceComponent: VoiceStage {
            voice: area.home.voice
            appState: area.home.appState
            back: Phone.backOf(area)
            onSoundboardRequested: anchor => Sounds.showSoundboard(area, anchor, area.home.appState,
                                                                   area.home.voice)
        }
    }

    // Switching channels cross-fades: the new view slides in from 1.8 % of its width to the
    // right and grows from 0.992.
    component ChannelSwitch: Item {
        id: switcher
        property real channelId: 0
        property var model
        clip: true

        ChatView {
            id: view
            width: switcher.width
            height: switcher.height
            state: switcher.model.state
            channelId: switcher.channelId
            transformOrigin: Item.Center
        }
        onChannelIdChanged: entry.restart()
        ParallelAnimation {
            id: entry
            NumberAnimation { target: view; property: "opacity"; from: 0; to: 1; duration: Motion.of(220); easing.type: Easing.OutCubic }
            NumberAnimation { target: view; property: "x"; from: switcher.width * 0.018; to: 0; duration: Motion.of(220); easing.type: Easing.OutCubic }
            NumberAnimation { target: view; property: "scale"; from: 0.992; to: 1; duration: Motion.of(220); easing.type: Easing.OutCubic }
        }
    }
}
