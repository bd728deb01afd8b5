import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Orvell
import Orvell.Base

// Every shared component in its states, for screenshots in both themes.
Window {
    id: window
    width: 1500
    height: 940
    visible: true
    color: Theme.chat
    title: "Gallery"

    property alias snackAnchor: snackAnchor
    property alias dialogAnchor: dialogAnchor
    property alias popItem: popItem
    property alias appearItem: appearItem
    property alias hoverBox: tapBox
    property alias fixedBox: fixedBox

    readonly property var anna: ({ displayName: "Анна", avatarColor: 0x5865F2 })
    readonly property var maria: ({ displayName: "анна мария петрова", avatarColor: 0x3BA55D })
    readonly property var nobody: ({ displayName: "  ", avatarColor: 0xED4245 })

    component Section: ColumnLayout {
        property string title: ""
        default property alias body: holder.data
        spacing: 10
        Text {
            textFormat: Text.PlainText
            text: parent.title
            color: Theme.labelColor
            font.pixelSize: 12
            font.bold: true
            font.letterSpacing: 0.4
        }
        Item {
            id: holder
            Layout.fillWidth: true
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }

    Rectangle {
        id: side
        width: 400
        height: parent.height
        color: Theme.sidebar
        AppearanceTab {
            anchors.fill: parent
            anchors.margins: 16
        }
    }

    GridLayout {
        x: side.width + 24
        y: 20
        width: parent.width - x - 24
        columns: 3
        columnSpacing: 32
        rowSpacing: 22

        Section {
            title: "AVATAR"
            Row {
                spacing: 14
                Avatar { user: window.anna; size: 40; presence: "online" }
                Avatar { user: window.maria; size: 40; presence: "idle"; speaking: true }
                Avatar { user: window.nobody; size: 40; presence: "dnd" }
                Avatar { user: window.anna; size: 24; presence: "offline" }
                Avatar { user: window.maria; size: 64; speaking: true }
            }
        }
        Section {
            title: "PRESENCE"
            Row {
                spacing: 12
                Repeater {
                    model: ["online", "idle", "dnd", "offline"]
                    Rectangle {
                        required property string modelData
                        width: 28; height: 28; radius: 6
                        color: Theme.sidebar
                        PresenceDot { anchors.centerIn: parent; size: 12; presence: parent.modelData; cutout: Theme.sidebar }
                    }
                }
            }
        }
        Section {
            title: "COUNT BADGE"
            Row {
                spacing: 16
                Rectangle {
                    width: 150; height: 30; radius: 6; color: Theme.rail
                    Row {
                        anchors.centerIn: parent
                        spacing: 12
                        CountBadge { count: 3 }
                        CountBadge { count: 99 }
                        CountBadge { count: 100 }
                    }
                }
            }
        }

        Section {
            title: "HOVER BOX"
            Row {
                spacing: 10
                HoverBox {
                    id: tapBox
                    tappable: true
                    radius: 8
                    padding: 10
                    Text { textFormat: Text.PlainText; text: "С действием"; color: Theme.text; font.pixelSize: 14 }
                }
                HoverBox {
                    id: fixedBox
                    tappable: true
                    radius: 8
                    padding: 10
                    hasFixedColor: true
                    fixedColor: Theme.selected
                    Text { textFormat: Text.PlainText; text: "Выбрано"; color: Theme.textStrong; font.pixelSize: 14 }
                }
                HoverBox {
                    radius: 8
                    padding: 10
                    decoration: ({ color: Theme.panel, radius: 8, borderColor: Theme.divider, borderWidth: 1, padding: 4 })
                    Text { textFormat: Text.PlainText; text: "Оформление"; color: Theme.text; font.pixelSize: 14 }
                }
            }
        }
        Section {
            title: "ICON ACTION"
            Row {
                spacing: 6
                IconAction { icon: "qrc:/assets/icons/search.svg"; tooltip: "Поиск" }
                IconAction { icon: "qrc:/assets/icons/plus.svg"; tooltip: "Добавить"; selected: true }
                IconAction { icon: "qrc:/assets/icons/close.svg"; tooltip: "Закрыть"; iconColor: Theme.red }
                IconAction { icon: "qrc:/assets/icons/headset.svg"; tooltip: "Звук"; iconSize: 16 }
            }
        }
        Section {
            title: "BUTTONS AND CHIPS"
            Row {
                spacing: 8
                AppButton { text: "Сохранить" }
                AppButton { text: "Отмена"; flat: true }
                ChoiceChip { text: "100%"; selected: true }
                ChoiceChip { text: "125%" }
                AppSwitch { checked: true }
                AppSwitch { checked: false }
            }
        }

        Section {
            title: "LABELED FIELD"
            Layout.preferredWidth: 320
            Column {
                width: 320
                spacing: 12
                LabeledField { width: parent.width; label: "НАЗВАНИЕ СЕРВЕРА"; hint: "Мой сервер" }
                LabeledField { width: parent.width; label: "ПОИСК"; text: "Орвелл"; prefixIcon: "qrc:/assets/icons/search.svg" }
                AppTextField { width: parent.width; error: true; text: "ошибка" }
            }
        }
        Section {
            title: "CENTERED MESSAGE"
            Rectangle {
                width: 320; height: 230; radius: 12
                color: Theme.panel
                CenteredMessage {
                    anchors.fill: parent
                    icon: "qrc:/assets/icons/chat_empty.svg"
                    title: "Здесь пока пусто"
                    subtitle: "Напишите первое сообщение."
                    AppButton { text: "Написать" }
                }
            }
        }
        Section {
            title: "SHIMMER AND PULSE"
            Column {
                spacing: 14
                Shimmer {
                    id: shimmer
                    width: 280
                    height: 48
                    SkeletonBlock { shimmer: shimmer; width: 40; height: 40; radius: 20 }
                    SkeletonBlock { shimmer: shimmer; x: 52; y: 4; width: 140; height: 12; radius: 6 }
                    SkeletonBlock { shimmer: shimmer; x: 52; y: 24; width: 220; height: 12; radius: 6 }
                }
                Row {
                    spacing: 10
                    PulsingDot { color: Theme.green }
                    PulsingDot { color: Theme.red }
                    Text { textFormat: Text.PlainText; text: "В эфире"; color: Theme.text; font.pixelSize: 13 }
                }
            }
        }

        Section {
            title: "APPEAR, POP, NUDGE"
            Row {
                spacing: 18
                Appear {
                    id: appearItem
                    startOffset: Qt.point(0, 10)
                    startScale: 0.85
                    duration: 220
                    Rectangle { width: 60; height: 36; radius: 8; color: Theme.accent }
                }
                Pop {
                    id: popItem
                    key: "1"
                    Rectangle {
                        width: 54; height: 28; radius: 14
                        color: Theme.reactionMine
                        border.color: Theme.accent
                        Text { anchors.centerIn: parent; textFormat: Text.PlainText; text: "👍 1"; color: Theme.text; font.pixelSize: 13 }
                    }
                }
                HoverNudge {
                    active: true
                    Text { textFormat: Text.PlainText; text: "# общий"; color: Theme.muted; font.pixelSize: 15 }
                }
            }
        }
        Section {
            title: "COLLAPSE"
            Row {
                spacing: 16
                Collapse {
                    width: 120
                    collapsed: false
                    Rectangle { width: 120; height: 40; radius: 6; color: Theme.panel
                        Text { anchors.centerIn: parent; textFormat: Text.PlainText; text: "Развёрнуто"; color: Theme.text } }
                }
                Collapse {
                    width: 120
                    collapsed: true
                    Rectangle { width: 120; height: 40; radius: 6; color: Theme.panel }
                }
            }
        }
        Section {
            title: "DIALOG AND TOAST"
            Item { id: dialogAnchor; width: 10; height: 10 }
            Item { id: snackAnchor; width: 10; height: 10 }
        }
    }

    Component {
        id: sampleDialog
        AppDialog {
            id: dlg
            title: "Создать канал"
            subtitle: "в категории «Текстовые каналы»"
            LabeledField { width: parent.width; label: "НАЗВАНИЕ КАНАЛА"; hint: "новый-канал" }
            actions: [
                AppButton { text: "Отмена"; flat: true; onClicked: dlg.done(undefined) },
                AppButton { text: "Создать"; onClicked: dlg.done("created") }
            ]
        }
    }
    function showToast(text) {
        Widgets.showSnack(snackAnchor, text)
        return Widgets._toast ? Widgets._toast.message : ""
    }
    function openSampleDialog() {
        return Widgets.showAppDialog(sampleDialog, dialogAnchor)
    }
}
