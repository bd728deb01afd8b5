import QtQuick
import Orvell
import Orvell.Base

// A person's card: picture, names, presence, custom status, roles in the server, mutual
// servers and what the user may do to them. Asks to be closed after a message, kick or ban.
Item {
    id: card
    objectName: "profileCard"
    property var appState: null
    property var actions: null
    property var voice: null
    property real userId: 0
    property real guildId: 0
    // The most the card may take; beyond it the content scrolls.
    property real maxHeight: 460

    signal closeRequested()

    readonly property alias view: profile
    readonly property real contentHeight: profile.known ? content.implicitHeight : 200

    implicitWidth: 320
    implicitHeight: Math.min(contentHeight, maxHeight)

    ProfileView {
        id: profile
        appState: card.appState
        userId: card.userId
        guildId: card.guildId
    }

    function _run(call, closeAfter) {
        Widgets.guarded(card, () => Widgets.wait(call())).then(ok => {
            if (ok && closeAfter)
                card.closeRequested()
        })
    }

    function sendMessage() {
        _run(() => card.actions.openDM([card.userId]), true)
    }

    function toggleFriendship() {
        const action = profile.friendAction
        _run(() => action === "accept" ? card.actions.acceptFriend(card.userId)
                 : action === "remove" ? card.actions.removeFriend(card.userId)
                 : card.actions.addFriendById(card.userId), false)
    }

    function kick() {
        const name = profile.displayName
        Dialogs.confirm(card, "Участник сможет вернуться по приглашению.", "Выгнать " + name,
                        "Выгнать").then(yes => {
            if (yes)
                _run(() => card.actions.kick(card.guildId, card.userId), true)
        })
    }

    function ban() {
        const name = profile.displayName
        Dialogs.confirm(card, "Участник будет удалён и не сможет вернуться, пока его не разбанят.",
                        "Забанить " + name, "Забанить").then(yes => {
            if (yes)
                _run(() => card.actions.ban(card.guildId, card.userId), true)
        })
    }

    function setRole(roleId, has) {
        _run(() => card.actions.setMemberRole(roleId, card.userId, has), false)
    }

    Elevation {
        anchors.fill: parent
        radius: 10
        depth: 16
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 10
        color: Theme.panel
        clip: true

        Spinner {
            anchors.centerIn: parent
            visible: !profile.known && profile.error === ""
            color: Theme.muted
        }
        Text {
            anchors.centerIn: parent
            width: parent.width - 32
            visible: !profile.known && profile.error !== ""
            text: profile.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }

        Flickable {
            anchors.fill: parent
            visible: profile.known
            contentHeight: content.implicitHeight
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: content
                width: parent.width

                Item {
                    width: parent.width
                    height: 64 + 52

                    // The band's upper corners follow the card's; its lower edge is square.
                    Rectangle {
                        width: parent.width
                        height: 64
                        radius: 10
                        color: profile.bannerColor
                    }
                    Rectangle {
                        y: 10
                        width: parent.width
                        height: 54
                        color: profile.bannerColor
                    }
                    Rectangle {
                        x: 16 - 5
                        y: 20 - 5
                        width: 90
                        height: 90
                        radius: 45
                        color: Theme.panel
                    }
                    Avatar {
                        x: 16
                        y: 20
                        size: 80
                        user: profile.user
                        presence: profile.presence
                        cutout: Theme.panel
                    }
                }

                Item {
                    width: parent.width
                    height: box.height + 12

                    Rectangle {
                        id: box
                        x: 12
                        width: parent.width - 24
                        height: inner.implicitHeight + 24
                        radius: 8
                        color: Theme.rail

                        Column {
                            id: inner
                            x: 12
                            y: 12
                            width: box.width - 24

                            Text {
                                objectName: "profileName"
                                width: parent.width
                                text: profile.displayName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.textStrong
                                font.pixelSize: 19 * Theme.textScale
                                font.bold: true
                            }
                            Text {
                                width: parent.width
                                text: profile.username
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.text
                                font.pixelSize: 13.5 * Theme.textScale
                            }
                            Item { width: 1; height: 6 }
                            Row {
                                spacing: 6
                                PresenceDot {
                                    anchors.verticalCenter: parent.verticalCenter
                                    presence: profile.presence
                                    size: 10
                                    cutout: Theme.rail
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: profile.presenceLabel
                                    textFormat: Text.PlainText
                                    color: Theme.muted
                                    font.pixelSize: 12.5 * Theme.textScale
                                }
                            }
                            Item { width: 1; height: 8; visible: profile.customStatus !== "" }
                            Text {
                                visible: profile.customStatus !== ""
                                width: parent.width
                                text: profile.customStatus
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Theme.text
                                font.pixelSize: 14 * Theme.textScale
                            }

                            Column {
                                visible: profile.inGuild
                                width: parent.width

                                Item {
                                    width: parent.width
                                    height: 24
                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width
                                        height: 1
                                        color: Theme.divider
                                    }
                                }
                                Text {
                                    text: "РОЛИ"
                                    textFormat: Text.PlainText
                                    color: Theme.muted
                                    font.pixelSize: 11 * Theme.textScale
                                    font.bold: true
                                    font.letterSpacing: 0.4
                                }
                                Item { width: 1; height: 6 }
                                Flow {
                                    objectName: "profileRoles"
                                    visible: !profile.noRoles
                                    width: parent.width
                                    spacing: 4
                                    Repeater {
                                        model: profile.roles
                                        delegate: RoleChip {
                                            required property string chipName
                                            required property color chipColor
                                            required property bool hasColor
                                            required property bool owner
                                            name: chipName
                                            dotColor: owner ? Theme.yellow
                                                    : hasColor ? chipColor : Theme.muted
                                        }
                                    }
                                }
                                Text {
                                    visible: profile.noRoles
                                    text: "Нет ролей"
                                    textFormat: Text.PlainText
                                    color: Theme.muted
                                    font.pixelSize: 13 * Theme.textScale
                                }
                                Item { width: 1; height: 8; visible: profile.roleEditor }
                                HoverBox {
                                    id: roleEditor
                                    objectName: "profileRoleEditor"
                                    visible: profile.roleEditor
                                    radius: 4
                                    padding: 2
                                    tappable: true
                                    onTapped: roleMenu.show(roleEditor, 0, 28)
                                    Row {
                                        spacing: 4
                                        SvgIcon {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: 16
                                            height: 16
                                            source: "qrc:/assets/icons/add_circle.svg"
                                            color: Theme.muted
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: "Изменить роли"
                                            textFormat: Text.PlainText
                                            color: roleEditor.hovered ? Theme.text : Theme.muted
                                            font.pixelSize: 12.5 * Theme.textScale
                                        }
                                    }
                                }
                            }

                            Item { width: 1; height: 10; visible: profile.mutualText !== "" }
                            Text {
                                objectName: "profileMutual"
                                visible: profile.mutualText !== ""
                                text: profile.mutualText
                                textFormat: Text.PlainText
                                color: Theme.muted
                                font.pixelSize: 12.5 * Theme.textScale
                            }

                            Item { width: 1; height: 10; visible: profile.canMessage }
                            Column {
                                visible: profile.canMessage
                                width: parent.width
                                spacing: 6

                                AppButton {
                                    id: messageButton
                                    objectName: "profileMessage"
                                    width: parent.width
                                    text: "Написать сообщение"
                                    contentItem: Item {
                                        implicitWidth: messageRow.implicitWidth
                                        implicitHeight: messageRow.implicitHeight
                                        Row {
                                            id: messageRow
                                            anchors.centerIn: parent
                                            spacing: 8
                                            SvgIcon {
                                                anchors.verticalCenter: parent.verticalCenter
                                                width: 18
                                                height: 18
                                                source: "qrc:/assets/icons/chat.svg"
                                                color: "white"
                                            }
                                            Text {
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: messageButton.text
                                                textFormat: Text.PlainText
                                                font: messageButton.font
                                                color: "white"
                                            }
                                        }
                                    }
                                    onClicked: card.sendMessage()
                                }

                                AppButton {
                                    id: friendButton
                                    objectName: "profileFriend"
                                    width: parent.width
                                    flat: true
                                    text: profile.friendLabel
                                    background: Rectangle {
                                        implicitHeight: 40
                                        radius: Theme.buttonRadius
                                        color: friendButton.hovered ? Theme.hover : Theme.input
                                    }
                                    onClicked: card.toggleFriendship()
                                }

                                Row {
                                    id: moderation
                                    visible: profile.canKick || profile.canBan
                                    width: parent.width
                                    spacing: 6
                                    readonly property int shown: (profile.canKick ? 1 : 0) + (profile.canBan ? 1 : 0)
                                    readonly property real buttonWidth: shown > 0 ? (width - spacing * (shown - 1)) / shown : 0

                                    AppButton {
                                        id: kickButton
                                        objectName: "profileKick"
                                        visible: profile.canKick
                                        width: moderation.buttonWidth
                                        flat: true
                                        text: "Выгнать"
                                        contentItem: Text {
                                            text: kickButton.text
                                            textFormat: Text.PlainText
                                            font: kickButton.font
                                            color: Theme.red
                                            horizontalAlignment: Text.AlignHCenter
                                            verticalAlignment: Text.AlignVCenter
                                            elide: Text.ElideRight
                                        }
                                        onClicked: card.kick()
                                    }
                                    AppButton {
                                        id: banButton
                                        objectName: "profileBan"
                                        visible: profile.canBan
                                        width: moderation.buttonWidth
                                        flat: true
                                        text: "Забанить"
                                        contentItem: Text {
                                            text: banButton.text
                                            textFormat: Text.PlainText
                                            font: banButton.font
                                            color: Theme.red
                                            horizontalAlignment: Text.AlignHCenter
                                            verticalAlignment: Text.AlignVCenter
                                            elide: Text.ElideRight
                                        }
                                        onClicked: card.ban()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    RoleEditorMenu {
        id: roleMenu
        roles: profile.editableRoles
        onChosen: (roleId, has) => card.setRole(roleId, has)
    }
}
