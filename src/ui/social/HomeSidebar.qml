import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The sidebar while no server is selected: the search-like button that starts a conversation,
// the friends entry, the conversations newest first, and the user panel.
Rectangle {
    id: sidebar
    objectName: "homeSidebar"
    property var appState
    property var actions: null
    property var voice: null

    signal settingsRequested()

    property alias model: conversations

    color: Theme.sidebar
    implicitWidth: Theme.sidebarWidth

    function run(call) {
        return Widgets.guarded(sidebar, function() { return Widgets.wait(call()) })
    }

    function openGroupMenu(item, x, y, conversationId, groupName) {
        menu.minWidth = 0
        menu.show(item, x, y, [
            { id: "rename", label: "Переименовать группу", icon: "qrc:/assets/icons/edit.svg" },
            { id: "leave", label: "Покинуть группу", icon: "qrc:/assets/icons/logout.svg", color: Theme.red }
        ], function(id) {
            if (id === "rename") {
                Dialogs.showTextFormDialog(sidebar, {
                    label: "НАЗВАНИЕ", title: "Название группы", button: "Сохранить",
                    initial: groupName,
                    submit: text => Widgets.wait(sidebar.actions.renameGroup(conversationId, text))
                })
            } else if (id === "leave") {
                sidebar.run(() => sidebar.actions.leaveGroup(conversationId))
            }
        })
    }

    DMListModel {
        id: conversations
        appState: sidebar.appState
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: Theme.panel
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }

            HoverBox {
                objectName: "newConversationButton"
                anchors.fill: parent
                anchors.margins: 10
                // Sized by the bar; its content follows, not the other way round.
                implicitWidth: 0
                implicitHeight: 36
                radius: 12
                tappable: true
                hasFixedColor: true
                fixedColor: Theme.hover
                onTapped: Social.showNewConversationDialog(sidebar, sidebar.actions, sidebar.appState, false)

                Row {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 20
                    spacing: 8
                    SvgIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        source: "qrc:/assets/icons/search.svg"
                        color: Theme.faint
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 26
                        text: "Найти или начать беседу"
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.muted
                        font.pixelSize: 13.5 * Theme.textScale
                    }
                }
            }
        }

        VoiceStatusPanel {
            Layout.fillWidth: true
            placed: Theme.userPanelTop
            voice: sidebar.voice
            appState: sidebar.appState
            onSoundboardRequested: anchor => Sounds.showSoundboard(sidebar, anchor, sidebar.appState,
                                                                   sidebar.voice)
        }
        UserPanel {
            Layout.fillWidth: true
            visible: Theme.userPanelTop
            appState: sidebar.appState
            voice: sidebar.voice
            onSettingsRequested: sidebar.settingsRequested()
        }

        ListView {
            id: list
            objectName: "conversationList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            leftMargin: 8
            rightMargin: 8
            topMargin: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: conversations

            header: Column {
                width: list.width - list.leftMargin - list.rightMargin

                HoverBox {
                    id: friendsEntry
                    objectName: "friendsEntry"
                    readonly property bool selected: conversations.selectedId === 0
                    readonly property color tint: selected || hovered ? Theme.textStrong : Theme.muted
                    width: parent.width
                    height: 44
                    radius: 10
                    tappable: true
                    hoverColor: selected ? "transparent" : Theme.hover
                    onTapped: conversations.select(0)

                    Rectangle {
                        parent: friendsEntry
                        z: -1
                        anchors.fill: parent
                        visible: friendsEntry.selected
                        radius: 10
                        border.width: 1
                        border.color: Qt.alpha(Theme.accent, 0.2)
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Theme.selected }
                            GradientStop { position: 1; color: Qt.alpha(Theme.accent, 0.11) }
                        }
                    }
                    Row {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 16
                        spacing: 10
                        Item {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 32
                            height: 32
                            SvgIcon {
                                anchors.centerIn: parent
                                width: 22
                                height: 22
                                source: "qrc:/assets/icons/people.svg"
                                color: friendsEntry.tint
                            }
                        }
                        HoverNudge {
                            anchors.verticalCenter: parent.verticalCenter
                            active: friendsEntry.hovered && !friendsEntry.selected
                            width: parent.width - 42 - (requests.visible ? requests.width + 6 : 0)
                            height: friendsLabel.implicitHeight
                            Text {
                                id: friendsLabel
                                width: parent.width
                                text: "Друзья"
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: friendsEntry.tint
                                font.pixelSize: 15 * Theme.textScale
                                font.weight: Font.Medium
                            }
                        }
                    }
                    CountBadge {
                        id: requests
                        objectName: "friendsRequestsBadge"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        visible: conversations.pendingRequests > 0
                        count: conversations.pendingRequests
                        cutout: Theme.sidebar
                    }
                }
                Item { width: 1; height: 14 }
                Item {
                    width: parent.width
                    height: 24
                    Text {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: "ЛИЧНЫЕ СООБЩЕНИЯ"
                        textFormat: Text.PlainText
                        color: Theme.muted
                        font.pixelSize: 11.5 * Theme.textScale
                        font.bold: true
                        font.letterSpacing: 0.4
                    }
                    IconAction {
                        objectName: "createGroupButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        padding: 2
                        icon: "qrc:/assets/icons/plus.svg"
                        iconSize: 18
                        tooltip: "Создать группу"
                        onTapped: Social.showNewConversationDialog(sidebar, sidebar.actions, sidebar.appState, true)
                    }
                }
                Item { width: 1; height: 6 }
                Text {
                    objectName: "noConversations"
                    visible: conversations.count === 0
                    x: 8
                    width: parent.width - 16
                    text: "Здесь появятся ваши личные переписки"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.faint
                    font.pixelSize: 13 * Theme.textScale
                }
            }

            delegate: DMTile {
                id: dmTile
                // Marks DMTile's own properties as filled by the roles of the same names.
                required conversationId
                required title
                required group
                required user
                required userId
                required presence
                required unreadCount
                required unread
                required selected
                required inCall
                required subtitle
                required property string groupName
                width: list.width - list.leftMargin - list.rightMargin
                onTapped: conversations.select(conversationId)
                onMenuRequested: (x, y) => sidebar.openGroupMenu(dmTile, x, y, conversationId, groupName)
            }
        }

        VoiceStatusPanel {
            Layout.fillWidth: true
            placed: !Theme.userPanelTop
            voice: sidebar.voice
            appState: sidebar.appState
            onSoundboardRequested: anchor => Sounds.showSoundboard(sidebar, anchor, sidebar.appState,
                                                                   sidebar.voice)
        }
        UserPanel {
            Layout.fillWidth: true
            visible: !Theme.userPanelTop
            appState: sidebar.appState
            voice: sidebar.voice
            onSettingsRequested: sidebar.settingsRequested()
        }
    }

    SidebarMenu { id: menu }
}
