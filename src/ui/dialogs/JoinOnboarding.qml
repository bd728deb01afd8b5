import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The step before joining: the server's welcome, the roles one may take and the channel to
// start in. Closes with { roleIds, channelId } (0: none), or nothing when cancelled.
AppDialog {
    id: dialog
    objectName: "joinOnboarding"
    // The invite preview: { name, memberCount, welcomeMessage, roles, channels }.
    property var preview: ({})

    readonly property var roles: preview.roles || []
    readonly property var channels: preview.channels || []
    readonly property string welcome: preview.welcomeMessage || ""
    property var ticked: []
    property var chosenChannel: channels.length > 0 ? channels[0].id : 0

    function toggle(roleId) {
        const at = ticked.indexOf(roleId)
        const next = ticked.slice()
        if (at < 0)
            next.push(roleId)
        else
            next.splice(at, 1)
        ticked = next
    }

    title: "Добро пожаловать на «" + (preview.name || "") + "»"
    subtitle: (preview.memberCount || 0) + " участников"

    Flickable {
        id: list
        width: parent.width
        // Sized to its content, scrolling only when that would not fit the window.
        height: Math.min(content.implicitHeight, Math.max(160, (dialog.Window.height || 800) - 300))
        contentHeight: content.implicitHeight
        clip: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        ColumnLayout {
            id: content
            width: list.width
            spacing: 0

            Text {
                objectName: "onboardingWelcome"
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                visible: dialog.welcome !== ""
                text: dialog.welcome
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.4
                color: Theme.text
                font.pixelSize: 15 * Theme.textScale
            }

            SectionLabel {
                visible: dialog.roles.length > 0
                text: "ВЫБЕРИТЕ РОЛИ"
            }
            Item { visible: dialog.roles.length > 0; Layout.preferredHeight: 4 }
            Repeater {
                model: dialog.roles
                delegate: HoverBox {
                    id: roleRow
                    required property var modelData
                    readonly property bool checked: dialog.ticked.indexOf(roleRow.modelData.id) >= 0
                    objectName: "onboardingRole-" + roleRow.modelData.name
                    Layout.fillWidth: true
                    implicitHeight: 40
                    radius: 6
                    tappable: true
                    onTapped: dialog.toggle(roleRow.modelData.id)

                    Row {
                        x: 8
                        height: 40
                        spacing: 10
                        SvgIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            source: roleRow.checked ? "qrc:/assets/icons/check_box.svg"
                                                    : "qrc:/assets/icons/check_box_empty.svg"
                            color: roleRow.checked ? Theme.accent : Theme.muted
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: roleRow.modelData.name
                            textFormat: Text.PlainText
                            color: Theme.textStrong
                            font.pixelSize: 15 * Theme.textScale
                        }
                    }
                }
            }
            Item { visible: dialog.roles.length > 0; Layout.preferredHeight: 8 }

            SectionLabel {
                visible: dialog.channels.length > 0
                text: "КАНАЛ ДЛЯ НАЧАЛА"
            }
            Item { visible: dialog.channels.length > 0; Layout.preferredHeight: 4 }
            Repeater {
                model: dialog.channels
                delegate: HoverBox {
                    id: channelRow
                    required property var modelData
                    readonly property bool checked: dialog.chosenChannel === channelRow.modelData.id
                    objectName: "onboardingChannel-" + channelRow.modelData.name
                    Layout.fillWidth: true
                    implicitHeight: 40
                    radius: 6
                    tappable: true
                    onTapped: dialog.chosenChannel = channelRow.modelData.id

                    Row {
                        x: 9
                        height: 40
                        spacing: 11
                        RadioMark {
                            anchors.verticalCenter: parent.verticalCenter
                            checked: channelRow.checked
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "# " + channelRow.modelData.name
                            textFormat: Text.PlainText
                            color: Theme.textStrong
                            font.pixelSize: 15 * Theme.textScale
                        }
                    }
                }
            }
        }
    }

    actions: [
        AppButton {
            objectName: "onboardingCancel"
            text: "Отмена"
            flat: true
            onClicked: dialog.done(undefined)
        },
        AppButton {
            objectName: "onboardingJoin"
            text: "Присоединиться"
            onClicked: dialog.done({ roleIds: dialog.ticked.slice(), channelId: dialog.chosenChannel })
        }
    ]
}
