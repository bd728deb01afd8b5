import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The server's overview: icon, name, the welcome text for newcomers and the invite code. The
// fields keep what the user typed whatever the store does meanwhile.
Flickable {
    id: page
    objectName: "overviewTab"
    property var appState: null
    property var storeActions: null
    property real guildId: 0
    // The window's view of the server.
    property var view: null
    property bool busy: false

    contentWidth: width
    contentHeight: column.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    // busy for the time of the action; cleared only while the page is still shown.
    function run(action) {
        busy = true
        Widgets.guarded(page, action).then(() => {
            if (page && Kit.rootOf(page) !== null)
                page.busy = false
        })
    }

    function save() {
        run(() => Widgets.wait(view.saveOverview(nameField.text, welcome.text)))
    }
    function uploadIcon() {
        busy = true
        Dialogs.pickImage(page).then(picture => {
            if (!picture) {
                if (Kit.rootOf(page) !== null)
                    page.busy = false
                return
            }
            page.run(() => Widgets.wait(view.setIcon(picture.name, picture.bytes)))
        })
    }

    ColumnLayout {
        id: column
        width: page.width
        spacing: 0

        SettingsTitle { title: "Обзор сервера" }

        RowLayout {
            Layout.fillWidth: true
            spacing: 24

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 8
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    width: 100
                    height: 100
                    radius: 50
                    color: Theme.accent
                    Text {
                        anchors.centerIn: parent
                        visible: page.view.iconId === ""
                        text: page.view.iconInitials
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 30 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                    AuthImage {
                        objectName: "overviewIcon"
                        visible: page.view.iconId !== ""
                        anchors.fill: parent
                        fileId: page.view.iconId
                        round: true
                    }
                }
                AppButton {
                    objectName: "overviewUploadIcon"
                    Layout.alignment: Qt.AlignHCenter
                    flat: true
                    text: "Загрузить значок"
                    enabled: !page.busy
                    onClicked: page.uploadIcon()
                }
                AppButton {
                    objectName: "overviewRemoveIcon"
                    Layout.alignment: Qt.AlignHCenter
                    visible: page.view.iconId !== ""
                    flat: true
                    textColor: Theme.red
                    text: "Убрать"
                    enabled: !page.busy
                    onClicked: page.run(() => Widgets.wait(page.view.removeIcon()))
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 0

                LabeledField {
                    id: nameField
                    objectName: "overviewName"
                    Layout.fillWidth: true
                    label: "НАЗВАНИЕ СЕРВЕРА"
                    Component.onCompleted: text = page.view.name
                    onSubmitted: page.save()
                }
                Text {
                    Layout.topMargin: 12
                    text: "СООБЩЕНИЕ ДЛЯ НОВЫХ УЧАСТНИКОВ"
                    textFormat: Text.PlainText
                    color: Theme.muted
                    font.pixelSize: 12 * Theme.textScale
                    font.bold: true
                    font.letterSpacing: 0.4
                }
                TextArea {
                    id: welcome
                    objectName: "overviewWelcome"
                    readonly property int limit: 500
                    readonly property real lineHeight: 14 * Theme.textScale * 1.4
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Layout.preferredHeight: Math.max(2, Math.min(4, lineCount)) * lineHeight
                                            + topPadding + bottomPadding
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    placeholderText: "Короткое приветствие, которое увидят при входе"
                    placeholderTextColor: Theme.controls.hint
                    color: Theme.textStrong
                    selectionColor: Theme.controls.selection
                    font.pixelSize: 14 * Theme.textScale
                    padding: 10
                    Accessible.name: "Сообщение для новых участников"
                    background: Rectangle {
                        radius: Theme.inputRadius
                        color: Theme.controls.fieldFill
                        border.width: welcome.activeFocus ? Theme.controls.focusedBorderWidth : 1
                        border.color: welcome.activeFocus ? Theme.controls.fieldBorderFocused
                                                          : Theme.controls.fieldBorder
                    }
                    Component.onCompleted: {
                        text = page.view.welcomeMessage
                        // The style's placeholder reads markup.
                        for (let i = 0; i < children.length; ++i) {
                            if (children[i].textFormat !== undefined)
                                children[i].textFormat = Text.PlainText
                        }
                    }
                    onTextChanged: if (length > limit) remove(limit, length)
                }
                Text {
                    objectName: "overviewWelcomeCounter"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    horizontalAlignment: Text.AlignRight
                    text: welcome.length + "/" + welcome.limit
                    textFormat: Text.PlainText
                    color: Theme.muted
                    font.pixelSize: 12 * Theme.textScale
                }
                AppButton {
                    objectName: "overviewSave"
                    Layout.alignment: Qt.AlignRight
                    Layout.topMargin: 12
                    text: "Сохранить изменения"
                    enabled: !page.busy
                    onClicked: page.save()
                }
                Text {
                    Layout.topMargin: 20
                    text: "КОД ПРИГЛАШЕНИЯ"
                    textFormat: Text.PlainText
                    color: Theme.muted
                    font.pixelSize: 12 * Theme.textScale
                    font.bold: true
                    font.letterSpacing: 0.4
                }
                RowLayout {
                    Layout.topMargin: 6
                    spacing: 12
                    TextEdit {
                        objectName: "overviewInviteCode"
                        readOnly: true
                        selectByMouse: true
                        text: page.view.inviteCode
                        textFormat: TextEdit.PlainText
                        color: Theme.textStrong
                        selectionColor: Theme.controls.selection
                        font.pixelSize: 16 * Theme.textScale
                        font.letterSpacing: 1.5
                    }
                    AppButton {
                        objectName: "overviewInvite"
                        flat: true
                        text: "Настроить приглашение"
                        enabled: !page.busy
                        onClicked: Dialogs.showInviteDialog(page, page.storeActions, page.appState,
                                                            page.guildId)
                    }
                }
            }
        }
    }
}
