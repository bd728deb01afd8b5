import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The server's current invite code to copy and how it has been used; those who may manage the
// server can also make a new code with an expiry and a use limit. Follows the server's record,
// so a new code shows as soon as the store has it. Closes by itself if the server goes away.
AppDialog {
    id: dialog
    objectName: "inviteDialog"
    property var storeActions: null
    property alias appState: view.state
    property alias guildId: view.guildId

    property bool busy: false

    function regenerate() {
        if (busy)
            return
        busy = true
        const hours = expiry.currentValue !== undefined ? expiry.currentValue : 0
        const uses = limit.currentValue !== undefined ? limit.currentValue : 0
        Widgets.guarded(dialog, function() {
            return Widgets.wait(dialog.storeActions.regenerateInvite(view.guildId, hours, uses))
        }).then(function() {
            dialog.busy = false
        })
    }

    function copy() {
        DialogRules.copyText(view.code)
        Widgets.showSnack(dialog, "Код скопирован")
    }

    InviteView {
        id: view
        onExistsChanged: if (!exists) dialog.done(undefined)
    }
    // Opened for a server that is already gone: close once the route is up.
    Component.onCompleted: if (!view.exists) Qt.callLater(() => dialog.done(undefined))

    visible: view.exists
    title: "Пригласить друзей на «" + view.name + "»"

    ColumnLayout {
        width: parent.width
        spacing: 0

        SectionLabel {
            Layout.fillWidth: true
            text: "ОТПРАВЬТЕ ДРУГУ ЭТОТ КОД ПРИГЛАШЕНИЯ"
            wrapMode: Text.Wrap
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: codeRow.implicitHeight + 16
            radius: 4
            color: Theme.rail

            RowLayout {
                id: codeRow
                x: 12
                y: 8
                width: parent.width - 20
                spacing: 8

                TextEdit {
                    objectName: "inviteCode"
                    Layout.fillWidth: true
                    text: view.code
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    color: Theme.textStrong
                    selectionColor: Theme.controls.selection
                    selectedTextColor: Theme.textStrong
                    font.pixelSize: 18 * Theme.textScale
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.5
                }
                AppButton {
                    objectName: "inviteCopy"
                    text: "Копировать"
                    onClicked: dialog.copy()
                }
            }
        }
        Text {
            objectName: "inviteUsage"
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: view.usageLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }
        Text {
            Layout.fillWidth: true
            text: "Друг вводит код через «+» → «Присоединиться» в левой панели."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }

        ColumnLayout {
            objectName: "inviteOptions"
            Layout.fillWidth: true
            Layout.topMargin: 14
            visible: view.canManage
            spacing: 0

            SectionLabel { text: "СРОК ДЕЙСТВИЯ НОВОГО ПРИГЛАШЕНИЯ" }
            DropDown {
                id: expiry
                objectName: "inviteExpiry"
                Layout.fillWidth: true
                Layout.topMargin: 8
                enabled: !dialog.busy
                model: DialogRules.expiryChoices
            }
            SectionLabel {
                Layout.topMargin: 14
                text: "МАКСИМУМ ВХОДОВ"
            }
            DropDown {
                id: limit
                objectName: "inviteUseLimit"
                Layout.fillWidth: true
                Layout.topMargin: 8
                enabled: !dialog.busy
                model: DialogRules.useLimitChoices
            }
            AppButton {
                objectName: "inviteRegenerate"
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 16
                text: dialog.busy ? "Создание…" : "Создать новый код"
                enabled: !dialog.busy
                onClicked: dialog.regenerate()
            }
        }
    }
}
