import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The server's roles, highest first, beside the editor of the selected one.
Item {
    id: page
    objectName: "rolesTab"
    property var appState: null
    property real guildId: 0

    RoleListModel {
        id: roles
        appState: page.appState
        guildId: page.guildId
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SettingsTitle {
            title: "Роли"
            AppButton {
                objectName: "rolesCreate"
                text: "Создать роль"
                icon.source: "qrc:/assets/icons/plus.svg"
                icon.width: 18
                icon.height: 18
                onClicked: Widgets.guarded(page, () => Widgets.wait(roles.create()))
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            text: "Роли дают права и цвет имени. Выше в списке — главнее."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }

        CenteredMessage {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: roles.count === 0
            icon: "qrc:/assets/icons/shield.svg"
            title: "Ролей пока нет"
            subtitle: "Создайте, например, «Модератор» и выдайте права."
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: roles.count > 0
            spacing: 20

            ListView {
                id: list
                objectName: "roleList"
                Layout.preferredWidth: 190
                Layout.fillHeight: true
                clip: true
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                model: roles
                delegate: HoverBox {
                    id: row
                    required property real roleId
                    required property string name
                    required property color roleColor
                    required property bool hasColor
                    required property int memberCount
                    objectName: "roleListRow-" + name
                    width: list.width
                    height: 40
                    radius: 10
                    tappable: true
                    hasFixedColor: roles.currentRoleId === roleId
                    fixedColor: Theme.selected
                    Accessible.role: Accessible.Button
                    Accessible.name: name
                    onTapped: roles.select(roleId)

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 8
                        Rectangle {
                            width: 12
                            height: 12
                            radius: 6
                            color: row.hasColor ? row.roleColor : Theme.muted
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textStrong
                            font.pixelSize: 14 * Theme.textScale
                        }
                        Text {
                            text: row.memberCount
                            textFormat: Text.PlainText
                            color: Theme.muted
                            font.pixelSize: 12 * Theme.textScale
                        }
                    }
                }
            }

            // Made anew for each role: another role's unsaved edits are dropped.
            Loader {
                id: editorSlot
                Layout.fillWidth: true
                Layout.fillHeight: true
                property real shownRole: 0
                sourceComponent: roles.currentRoleId !== 0 ? editorComponent : null
                Connections {
                    target: roles
                    function onCurrentRoleIdChanged() {
                        editorSlot.sourceComponent = null
                        if (roles.currentRoleId !== 0)
                            editorSlot.sourceComponent = editorComponent
                    }
                }
            }
        }
    }

    Component {
        id: editorComponent
        RoleEditorPane {
            appState: page.appState
            roleId: roles.currentRoleId
        }
    }
}
