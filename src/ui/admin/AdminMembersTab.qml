import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// Every member of the server with their roles, and for those with the rights: the roles menu,
// kick and ban.
Item {
    id: page
    objectName: "adminMembersTab"
    property var appState: null
    property real guildId: 0

    AdminMembersModel {
        id: members
        appState: page.appState
        guildId: page.guildId
    }

    StoreActions { id: actions; state: page.appState }

    function alive() {
        return Kit.rootOf(page) !== null
    }
    function kick(userId, name) {
        Dialogs.confirm(page, "Участник сможет вернуться по приглашению.", "Выгнать " + name,
                        "Выгнать").then(yes => {
            if (yes && page.alive())
                Widgets.guarded(page, () => Widgets.wait(actions.kick(page.guildId, userId)))
        })
    }
    function ban(userId, name) {
        Dialogs.confirm(page, "Участник будет удалён и не сможет вернуться, пока его не разбанят.",
                        "Забанить " + name, "Забанить").then(yes => {
            if (yes && page.alive())
                Widgets.guarded(page, () => Widgets.wait(actions.ban(page.guildId, userId)))
        })
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SettingsTitle { title: members.title }
        AppTextField {
            objectName: "adminMembersSearch"
            Layout.fillWidth: true
            placeholderText: "Поиск участников"
            prefixIcon: "qrc:/assets/icons/search.svg"
            Accessible.name: "Поиск участников"
            onTextChanged: members.query = text
        }

        ListView {
            id: list
            objectName: "adminMemberList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: members
            delegate: Item {
                id: row
                required property real userId
                required property string name
                required property string username
                required property var user
                required property string presence
                required property color nameColor
                required property bool hasNameColor
                required property var labels
                required property bool canRoles
                required property bool canKick
                required property bool canBan
                objectName: "adminMember-" + username
                width: list.width
                height: Math.max(60, texts.implicitHeight + 20)

                RowLayout {
                    anchors.fill: parent
                    anchors.rightMargin: 4
                    spacing: 12
                    Avatar {
                        size: 36
                        user: row.user
                        presence: row.presence
                        cutout: Theme.chat
                    }
                    ColumnLayout {
                        id: texts
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: row.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: row.hasNameColor ? row.nameColor : Theme.textStrong
                            font.pixelSize: 15 * Theme.textScale
                            font.weight: Font.DemiBold
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 4
                            Repeater {
                                model: row.labels
                                delegate: Text {
                                    required property var modelData
                                    text: modelData.text
                                    textFormat: Text.PlainText
                                    color: modelData.owner ? Theme.yellow
                                         : modelData.hasColor ? modelData.color : Theme.muted
                                    font.pixelSize: 12 * Theme.textScale
                                }
                            }
                        }
                    }
                    IconAction {
                        objectName: "adminMemberRoles-" + row.username
                        visible: row.canRoles
                        icon: "qrc:/assets/icons/shield.svg"
                        iconSize: 20
                        iconColor: Theme.muted
                        tooltip: "Роли"
                        Accessible.role: Accessible.Button
                        Accessible.name: "Роли"
                        onTapped: {
                            members.showRoles(row.userId)
                            roleMenu.member = row.userId
                            roleMenu.show(this, 0, height)
                        }
                    }
                    IconAction {
                        objectName: "adminMemberKick-" + row.username
                        visible: row.canKick
                        icon: "qrc:/assets/icons/person_remove.svg"
                        tooltip: "Выгнать"
                        Accessible.role: Accessible.Button
                        Accessible.name: "Выгнать"
                        onTapped: page.kick(row.userId, row.name)
                    }
                    IconAction {
                        objectName: "adminMemberBan-" + row.username
                        visible: row.canBan
                        icon: "qrc:/assets/icons/gavel.svg"
                        iconColor: Theme.red
                        tooltip: "Забанить"
                        Accessible.role: Accessible.Button
                        Accessible.name: "Забанить"
                        onTapped: page.ban(row.userId, row.name)
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 0.5
                    color: Theme.divider
                }
            }
        }
    }

    RoleEditorMenu {
        id: roleMenu
        objectName: "adminRoleMenu"
        property real member: 0
        roles: members.roleChoices
        onChosen: (roleId, has) => Widgets.guarded(page, () => Widgets.wait(
                                                       actions.setMemberRole(roleId, roleMenu.member, has)))
    }
}
