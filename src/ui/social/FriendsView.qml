import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The chat area while no conversation is open: friends by tab (online, all, requests) and the
// form that sends a friend request by login.
Rectangle {
    id: view
    objectName: "friendsView"
    property var appState
    property var actions: null
    property var voice: null

    signal profileRequested(real userId, Item item)

    // 0 online, 1 all, 2 pending, 3 add friend.
    property int currentTab: 0
    // The tab drawn; follows currentTab through the switch animation.
    property int shownTab: 0
    property string resultText: ""
    property bool resultSuccess: false

    color: Theme.chat

    // Outlives the view in the closures of running requests: opening a conversation may take
    // the view away before its request ends.
    readonly property var life: ({ alive: true })
    Component.onDestruction: life.alive = false

    onCurrentTabChanged: {
        if (swap.running)
            swap.stop()
        swap.start()
    }

    function run(call) {
        return Widgets.guarded(view, function() { return Widgets.wait(call()) })
    }

    function sendRequest() {
        const login = SocialRules.friendLogin(field.text)
        if (login === "" || !actions)
            return
        const life = view.life
        Widgets.wait(actions.addFriend(login)).then(() => {
            if (!life.alive)
                return
            view.resultText = SocialRules.requestSentText(login)
            view.resultSuccess = true
            field.text = ""
        }, error => {
            if (!life.alive)
                return
            view.resultText = error && error.message !== undefined ? error.message : String(error)
            view.resultSuccess = false
        })
    }

    function act(action, userId, displayName) {
        const store = actions
        if (!store)
            return
        if (action === "message") {
            run(() => store.openDM([userId]))
        } else if (action === "call") {
            // The store selects the conversation it opened, which may replace this view by the
            // conversation: the call starts from what was known before.
            const session = voice
            let opened = 0
            Widgets.guarded(view, () => Widgets.wait(store.openDM([userId])).then(id => { opened = id }))
                .then(ok => {
                    if (ok && opened && session)
                        session.join(opened)
                })
        } else if (action === "remove") {
            Dialogs.confirm(view, SocialRules.removeQuestion(displayName), "Удалить из друзей", "Удалить")
                .then(yes => {
                    if (yes)
                        Widgets.guarded(view, () => Widgets.wait(store.removeFriend(userId)))
                })
        } else if (action === "accept") {
            run(() => store.acceptFriend(userId))
        } else if (action === "decline" || action === "cancel") {
            // Declining and cancelling take nothing that cannot be asked for again: no question.
            run(() => store.removeFriend(userId))
        }
    }

    FriendsListModel {
        id: friends
        appState: view.appState
        tab: Math.min(view.shownTab, 2)
    }

    component TabButton: HoverBox {
        id: tabBox
        property string label: ""
        property int badge: 0
        property bool current: false
        radius: 10
        tappable: true
        hasFixedColor: current
        fixedColor: Theme.selected
        implicitWidth: tabRow.implicitWidth + 20
        implicitHeight: 32
        Row {
            id: tabRow
            anchors.centerIn: parent
            spacing: 6
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: tabBox.label
                textFormat: Text.PlainText
                color: tabBox.current || tabBox.hovered ? Theme.textStrong : Theme.muted
                font.pixelSize: 15 * Theme.textScale
                font.weight: Font.Medium
            }
            CountBadge {
                anchors.verticalCenter: parent.verticalCenter
                visible: tabBox.badge > 0
                count: tabBox.badge
                cutout: Theme.chat
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: Theme.panel
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }

            Row {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0
                SvgIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    source: "qrc:/assets/icons/people.svg"
                    color: Theme.faint
                }
                Item { width: 8; height: 1 }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Друзья"
                    textFormat: Text.PlainText
                    color: Theme.textStrong
                    font.pixelSize: 15.5 * Theme.textScale
                    font.bold: true
                }
                Item { width: 16; height: 1 }
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 1; height: 24; color: Theme.divider }
                Item { width: 16; height: 1 }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    TabButton {
                        objectName: "friendsTab-online"
                        label: "В сети"
                        current: view.currentTab === 0
                        onTapped: view.currentTab = 0
                    }
                    TabButton {
                        objectName: "friendsTab-all"
                        label: "Все"
                        current: view.currentTab === 1
                        onTapped: view.currentTab = 1
                    }
                    TabButton {
                        objectName: "friendsTab-pending"
                        label: "Ожидание"
                        badge: friends.incoming
                        current: view.currentTab === 2
                        onTapped: view.currentTab = 2
                    }
                    Item { width: 0; height: 1 }
                    Rectangle {
                        id: addTab
                        objectName: "addFriendTab"
                        readonly property bool current: view.currentTab === 3
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: addLabel.implicitWidth + 24
                        implicitHeight: Math.max(30, addLabel.implicitHeight + 10)
                        radius: 10
                        color: current ? Qt.alpha(Theme.green, 0.14) : Theme.green
                        Text {
                            id: addLabel
                            anchors.centerIn: parent
                            text: "Добавить в друзья"
                            textFormat: Text.PlainText
                            color: addTab.current ? Theme.green : "white"
                            font.pixelSize: 15 * Theme.textScale
                            font.weight: Font.DemiBold
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: view.currentTab = 3
                        }
                    }
                }
            }
        }

        Item {
            id: slot
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Item {
                id: content
                width: parent.width
                height: parent.height

                // The friend lists.
                Item {
                    anchors.fill: parent
                    visible: view.shownTab < 3

                    ListView {
                        id: list
                        objectName: "friendsList"
                        anchors.fill: parent
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20
                        topMargin: 16
                        visible: friends.count > 0
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: friends
                        header: Item {
                            width: list.width
                            height: caption.implicitHeight + 8
                            Text {
                                id: caption
                                objectName: "friendsCaption"
                                text: friends.caption
                                textFormat: Text.PlainText
                                color: Theme.muted
                                font.pixelSize: 11.5 * Theme.textScale
                                font.bold: true
                                font.letterSpacing: 0.4
                            }
                        }
                        delegate: FriendRow {
                            id: friendRow
                            required userId
                            required displayName
                            required login
                            required user
                            required status
                            required presence
                            required subtitle
                            required actions
                            width: list.width
                            onOpened: view.act("message", userId, displayName)
                            onActionRequested: action => view.act(action, userId, displayName)
                            onProfileRequested: item => view.profileRequested(userId, item)
                        }
                    }
                    CenteredMessage {
                        objectName: "friendsEmpty"
                        anchors.fill: parent
                        visible: friends.count === 0
                        icon: "qrc:/assets/icons/people.svg"
                        title: friends.emptyTitle
                        subtitle: "Добавьте друга по логину на вкладке «Добавить в друзья»."
                    }
                }

                // The add-friend form.
                Column {
                    x: 30
                    y: 24
                    width: parent.width - 60
                    visible: view.shownTab === 3
                    spacing: 0

                    Text {
                        text: "ДОБАВИТЬ В ДРУЗЬЯ"
                        textFormat: Text.PlainText
                        color: Theme.textStrong
                        font.pixelSize: 15 * Theme.textScale
                        font.bold: true
                    }
                    Item { width: 1; height: 6 }
                    Text {
                        width: parent.width
                        text: "Вы можете добавить друга по его логину."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.muted
                        font.pixelSize: 14 * Theme.textScale
                    }
                    Item { width: 1; height: 14 }
                    Rectangle {
                        objectName: "addFriendBox"
                        width: parent.width
                        height: formRow.implicitHeight + 16
                        radius: 8
                        color: Theme.rail
                        border.width: 1
                        border.color: view.resultText === "" ? Theme.rail
                                    : view.resultSuccess ? Theme.green : Theme.red
                        RowLayout {
                            id: formRow
                            x: 8
                            y: 8
                            width: parent.width - 16
                            spacing: 8
                            AppTextField {
                                id: field
                                objectName: "addFriendField"
                                Layout.fillWidth: true
                                placeholderText: "Введите логин"
                                focus: view.shownTab === 3
                                background: Item { implicitHeight: 40 }
                                onAccepted: view.sendRequest()
                            }
                            AppButton {
                                objectName: "addFriendSend"
                                text: "Отправить заявку"
                                onClicked: view.sendRequest()
                            }
                        }
                    }
                    Item { width: 1; height: 8; visible: result.visible }
                    Text {
                        id: result
                        objectName: "addFriendResult"
                        visible: view.resultText !== ""
                        width: parent.width
                        text: view.resultText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: view.resultSuccess ? Theme.green : Theme.red
                        font.pixelSize: 13 * Theme.textScale
                    }
                }
            }

            SequentialAnimation {
                id: swap
                ParallelAnimation {
                    NumberAnimation { target: content; property: "opacity"; to: 0; duration: Motion.of(100); easing.type: Easing.InCubic }
                    NumberAnimation { target: content; property: "y"; to: -slot.height * 0.018; duration: Motion.of(100); easing.type: Easing.InCubic }
                }
                ScriptAction {
                    script: {
                        view.shownTab = view.currentTab
                        if (view.shownTab === 3)
                            field.forceActiveFocus()
                    }
                }
                ParallelAnimation {
                    NumberAnimation { target: content; property: "opacity"; from: 0; to: 1; duration: Motion.of(200); easing.type: Easing.OutCubic }
                    NumberAnimation { target: content; property: "y"; from: slot.height * 0.018; to: 0; duration: Motion.of(200); easing.type: Easing.OutCubic }
                }
            }
        }
    }
}
