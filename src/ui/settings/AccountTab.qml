import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The user's account: profile, avatar, display name, profile colour and password, and the
// server the client talks to.
Flickable {
    id: page
    objectName: "accountTab"
    property var appState: null
    // The settings dialog's store actions and the signed-in user.
    property var actions: null
    property var me: null
    property bool busy: false

    contentWidth: width
    contentHeight: column.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        width: 6
        contentItem: Rectangle { implicitWidth: 6; radius: 3; color: Theme.controls.scrollThumb }
    }

    function alive() {
        return Kit.rootOf(page) !== null
    }
    function saveName() {
        if (busy)
            return
        busy = true
        let sent = false
        Widgets.guarded(page, () => Widgets.wait(actions.saveDisplayName(nameField.text))
                        .then(value => { sent = value === true })).then(ok => {
            if (!page.alive())
                return
            page.busy = false
            if (ok && sent)
                Widgets.showSnack(page, "Имя сохранено")
        })
    }
    function uploadAvatar() {
        Dialogs.pickImage(page).then(picture => {
            if (picture && page.alive())
                Widgets.guarded(page, () => Widgets.wait(actions.setAvatar(picture.name, picture.bytes)))
        })
    }

    ColumnLayout {
        id: column
        width: page.width - 8
        spacing: 0

        SettingsHeading {
            title: "Моя учётная запись"
            description: "Профиль, имя и пароль вашей учётной записи."
        }

        SettingsCard {
            title: "Профиль"
            description: "Ваше имя и аватар, которые видят другие участники."
            RowLayout {
                width: parent.width
                spacing: 16
                Avatar {
                    objectName: "accountAvatar"
                    size: 64
                    user: page.me ? page.me.user : null
                    cutout: Theme.panel
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "accountDisplayName"
                        Layout.fillWidth: true
                        text: page.me ? page.me.displayName : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textStrong
                        font.pixelSize: 18 * Theme.textScale
                        font.bold: true
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "@" + (page.me ? page.me.username : "")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.muted
                        font.pixelSize: 14 * Theme.textScale
                    }
                }
            }
        }

        SettingsCard {
            title: "Аватар"
            description: "Добавьте изображение профиля."
            Row {
                spacing: 8
                AppButton {
                    objectName: "accountUploadAvatar"
                    text: "Загрузить аватар"
                    icon.source: "qrc:/assets/icons/audit_image.svg"
                    icon.width: 18
                    icon.height: 18
                    onClicked: page.uploadAvatar()
                }
                AppButton {
                    objectName: "accountRemoveAvatar"
                    visible: page.me ? page.me.hasAvatar : false
                    flat: true
                    textColor: Theme.red
                    text: "Убрать аватар"
                    onClicked: Widgets.guarded(page, () => Widgets.wait(page.actions.removeAvatar()))
                }
            }
        }

        SettingsCard {
            title: "Отображаемое имя"
            description: "Это имя показывается в чатах и списке участников."
            RowLayout {
                width: parent.width
                spacing: 8
                AppTextField {
                    id: nameField
                    objectName: "accountNameField"
                    Layout.fillWidth: true
                    placeholderText: "Имя"
                    maximumLength: SettingsRules.maxDisplayName
                    Accessible.name: "Отображаемое имя"
                    Component.onCompleted: text = page.me ? page.me.displayName : ""
                    onAccepted: page.saveName()
                }
                AppButton {
                    objectName: "accountSaveName"
                    text: "Сохранить"
                    enabled: !page.busy
                    onClicked: page.saveName()
                }
            }
        }

        SettingsCard {
            title: "Цвет профиля"
            description: "Используется, если у вас нет аватара."
            Flow {
                width: parent.width
                spacing: 4
                Repeater {
                    model: SettingsRules.profileColors
                    delegate: Item {
                        id: swatch
                        required property int rgb
                        readonly property bool chosen: page.me ? page.me.avatarColor === rgb : false
                        objectName: "profileColor-" + rgb
                        width: 44
                        height: 44
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: "Выбрать цвет профиля"
                        Accessible.checked: chosen
                        Rectangle {
                            anchors.centerIn: parent
                            width: 32
                            height: 32
                            radius: 16
                            color: "#" + ("000000" + swatch.rgb.toString(16)).slice(-6)
                            border.color: "white"
                            border.width: swatch.chosen ? 3 : 0
                            Behavior on border.width { NumberAnimation { duration: Motion.of(120) } }
                            SvgIcon {
                                anchors.centerIn: parent
                                visible: swatch.chosen
                                width: 16
                                height: 16
                                source: "qrc:/assets/icons/check.svg"
                                color: "white"
                            }
                        }
                        HoverHandler { id: swatchHover; cursorShape: Qt.PointingHandCursor }
                        TapHandler {
                            onTapped: Widgets.guarded(page, () => Widgets.wait(
                                                          page.actions.setAvatarColor(swatch.rgb)))
                        }
                        AppToolTip {
                            visible: swatchHover.hovered
                            text: "Цвет профиля"
                        }
                    }
                }
            }
        }

        SettingsCard {
            title: "Пароль"
            description: "Измените пароль, который используется для входа."
            AppButton {
                objectName: "accountChangePassword"
                flat: true
                text: "Сменить пароль"
                icon.source: "qrc:/assets/icons/lock.svg"
                icon.width: 18
                icon.height: 18
                background: Rectangle {
                    implicitHeight: 40
                    radius: Theme.buttonRadius
                    color: Theme.input
                }
                onClicked: Widgets.showAppDialog(passwordDialog, page)
            }
        }

        Text {
            objectName: "accountServer"
            Layout.fillWidth: true
            text: "Сервер: " + (page.appState ? page.appState.serverText : "")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.faint
            font.pixelSize: 12 * Theme.textScale
        }
    }

    Component {
        id: passwordDialog
        PasswordDialog { store: page.actions }
    }
}
