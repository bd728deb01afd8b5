import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvell
import Orvell.Base

// How the client reaches the user outside the chat: system notifications, the tray, interface
// sounds and the soundboard's volume. Every change is stored at once.
Flickable {
    id: page
    objectName: "notificationsTab"
    property var appState: null

    contentWidth: width
    contentHeight: column.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        width: 6
        contentItem: Rectangle { implicitWidth: 6; radius: 3; color: Theme.controls.scrollThumb }
    }

    NotificationSettings {
        id: prefs
        appState: page.appState
    }

    component SwitchRow: RowLayout {
        id: row
        property string text: ""
        property string note: ""
        property alias checked: toggle.checked
        signal toggled(bool on)
        width: parent ? parent.width : 0
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textStrong
                font.pixelSize: 14.5 * Theme.textScale
            }
            Text {
                Layout.fillWidth: true
                visible: row.note !== ""
                text: row.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.muted
                font.pixelSize: 12.5 * Theme.textScale
            }
        }
        AppSwitch {
            id: toggle
            objectName: row.objectName + "Switch"
            Accessible.name: row.text
            onToggled: row.toggled(checked)
        }
    }
    component VolumeSlider: RowLayout {
        id: volume
        property real value: 0
        property string label: ""
        signal moved(real value)
        signal released()
        width: parent ? parent.width : 0
        spacing: 12
        Slider {
            id: slider
            objectName: volume.objectName + "Slider"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: volume.value
            enabled: volume.enabled
            Accessible.name: volume.label
            Accessible.description: SettingsRules.percent(value) + " процентов"
            onMoved: volume.moved(value)
            onPressedChanged: if (!pressed) volume.released()
        }
        Text {
            Layout.preferredWidth: 42
            horizontalAlignment: Text.AlignRight
            text: SettingsRules.percent(volume.value) + "%"
            textFormat: Text.PlainText
            color: volume.enabled ? Theme.text : Theme.faint
            font.pixelSize: 13 * Theme.textScale
        }
    }

    ColumnLayout {
        id: column
        width: page.width - 8
        spacing: 0

        SettingsHeading {
            title: "Уведомления"
            description: "Выберите, как приложение сообщает о событиях."
        }

        SettingsCard {
            title: "Уведомления"
            description: "Всплывающие сообщения и состояние окна приложения."
            Column {
                width: parent.width
                spacing: 12
                SwitchRow {
                    objectName: "desktopNotifications"
                    text: "Уведомления Windows"
                    note: "Показывать уведомления, когда Orvell неактивен или свёрнут."
                    checked: prefs.desktopNotifications
                    onToggled: on => prefs.desktopNotifications = on
                }
                Rectangle { width: parent.width; height: 1; color: Theme.divider }
                SwitchRow {
                    objectName: "closeToTray"
                    text: "Сворачивать в трей"
                    note: "Крестик прячет окно в область уведомлений, а не закрывает программу."
                    checked: prefs.closeToTray
                    onToggled: on => prefs.closeToTray = on
                }
            }
        }

        SettingsCard {
            title: "Звуки приложения"
            description: "Сообщения, микрофон и вход или выход участников из голосового канала."
            Column {
                width: parent.width
                spacing: 12
                SwitchRow {
                    objectName: "soundsEnabled"
                    text: "Воспроизводить звуки"
                    note: "Можно прослушать обновлённые звуки входа и выхода ниже."
                    checked: prefs.soundsEnabled
                    onToggled: on => prefs.soundsEnabled = on
                }
                Text {
                    text: "Громкость звуков"
                    textFormat: Text.PlainText
                    color: Theme.textStrong
                    font.pixelSize: 14.5 * Theme.textScale
                }
                VolumeSlider {
                    objectName: "soundVolume"
                    label: "Громкость звуков"
                    enabled: prefs.soundsEnabled
                    value: prefs.soundVolume
                    onMoved: v => prefs.soundVolume = v
                    // A sample at the new volume.
                    onReleased: prefs.playSample("userJoin")
                }
                RowLayout {
                    width: parent.width
                    spacing: 8
                    Text {
                        Layout.fillWidth: true
                        text: "Прослушать звуки голосового канала"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textStrong
                        font.pixelSize: 14.5 * Theme.textScale
                    }
                    IconAction {
                        objectName: "sampleJoin"
                        enabled: prefs.soundsEnabled
                        opacity: enabled ? 1 : 0.4
                        icon: "qrc:/assets/icons/login.svg"
                        tooltip: "Прослушать вход"
                        Accessible.role: Accessible.Button
                        Accessible.name: "Прослушать вход"
                        onTapped: prefs.playSample("userJoin")
                    }
                    IconAction {
                        objectName: "sampleLeave"
                        enabled: prefs.soundsEnabled
                        opacity: enabled ? 1 : 0.4
                        icon: "qrc:/assets/icons/logout.svg"
                        tooltip: "Прослушать выход"
                        Accessible.role: Accessible.Button
                        Accessible.name: "Прослушать выход"
                        onTapped: prefs.playSample("userLeave")
                    }
                }
            }
        }

        SettingsCard {
            title: "Звуковая панель"
            description: "Громкость звуков, которые проигрываются участниками в голосовом канале."
            VolumeSlider {
                objectName: "soundboardVolume"
                label: "Громкость звуковой панели"
                value: prefs.soundboardVolume
                onMoved: v => prefs.soundboardVolume = v
            }
        }

        SettingsCard {
            title: "Уведомления сервера"
            description: "Для каждого сервера выберите тип уведомлений в его меню. Правый клик по каналу позволяет заглушить его отдельно."
            Row {
                spacing: 10
                SvgIcon {
                    width: 18
                    height: 18
                    source: "qrc:/assets/icons/bell.svg"
                    color: Theme.muted
                }
                Text {
                    text: "Уровень уведомлений настраивается отдельно для каждого сервера."
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: 13 * Theme.textScale
                }
            }
        }
    }
}
