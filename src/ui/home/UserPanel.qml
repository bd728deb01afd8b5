import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The signed-in user at the foot (or head) of the sidebars: who they are and how others see
// them, the microphone, headset and settings buttons, and the status menu.
Rectangle {
    id: panel
    objectName: "userPanel"
    property var appState
    property var voice: null
    signal settingsRequested()

    // Without a voice session the buttons read as they would in an idle one.
    readonly property bool micMuted: voice !== null && voice.micMuted
    readonly property bool talking: voice !== null && voice.micTalking

    implicitHeight: me.known ? 56 : 0
    visible: me.known
    color: Theme.panel

    MeView { id: me; appState: panel.appState }
    property alias me: me
    StoreActions { id: actions; state: panel.appState }

    // The status menu, its top edge 230 above the panel.
    function showStatusMenu() {
        const current = me.status
        const entries = [
            { id: "online", kind: "status", presence: "online", label: "В сети", checked: current === "online" },
            { id: "idle", kind: "status", presence: "idle", label: "Неактивен", checked: current === "idle" },
            { id: "dnd", kind: "status", presence: "dnd", label: "Не беспокоить",
              subtitle: "Без уведомлений и звуков", checked: current === "dnd" },
            { id: "invisible", kind: "status", presence: "offline", label: "Невидимый",
              subtitle: "Для всех вы не в сети", checked: current === "invisible" },
            { kind: "divider" },
            { id: "custom", leadingIcon: "qrc:/assets/icons/note.svg", color: Theme.textStrong,
              label: me.customStatus !== "" ? "Изменить свой статус" : "Задать свой статус" }
        ]
        if (me.customStatus !== "")
            entries.push({ id: "clear", label: "Убрать свой статус", color: Theme.red, height: 32 })
        statusMenu.minWidth = 0
        statusMenu.show(panel, 0, -230, entries, function(id) {
            if (!Kit.rootOf(panel))
                return
            if (id === "custom") {
                Dialogs.showTextFormDialog(panel, {
                    label: "ЧТО У ВАС НОВОГО?", hint: "Например: играю в Dota 2",
                    title: "Свой статус", button: "Сохранить", initial: me.customStatus,
                    submit: text => Widgets.wait(actions.setCustomStatus(text))
                })
            } else if (id === "clear") {
                Widgets.guarded(panel, () => Widgets.wait(actions.setCustomStatus("")))
            } else {
                Widgets.guarded(panel, () => Widgets.wait(actions.setMyStatus(id)))
            }
        })
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 2

        HoverBox {
            id: who
            objectName: "userPanelStatus"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            radius: 10
            tappable: true
            onTapped: panel.showStatusMenu()

            Row {
                x: 6
                height: who.height
                spacing: 8
                Avatar {
                    anchors.verticalCenter: parent.verticalCenter
                    user: me.user
                    size: 32
                    presence: me.presence
                    speaking: panel.voice !== null && panel.voice.connected
                              && panel.voice.revision >= 0 && panel.voice.isSpeaking(me.userId)
                    cutout: who.hovered ? Theme.hover : Theme.panel
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: who.width - 6 - 32 - 8 - 6
                    Text {
                        objectName: "userPanelName"
                        width: parent.width
                        text: me.displayName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.textStrong
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                    Row {
                        width: parent.width
                        spacing: 5
                        Item {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 7
                            height: 7
                            PulsingDot {
                                anchors.centerIn: parent
                                visible: me.presence === "online"
                                dotSize: 7
                            }
                            PresenceDot {
                                anchors.centerIn: parent
                                visible: me.presence !== "online"
                                presence: me.presence
                                size: 7
                                cutout: who.hovered ? Theme.hover : Theme.panel
                            }
                        }
                        Text {
                            objectName: "userPanelLine"
                            width: parent.width - 12
                            text: me.customStatus !== "" ? me.customStatus : me.presenceLabel
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.muted
                            font.pixelSize: 12 * Theme.textScale
                        }
                    }
                }
            }
        }

        IconAction {
            objectName: "micButton"
            icon: panel.micMuted ? "qrc:/assets/icons/mic_off.svg" : "qrc:/assets/icons/mic.svg"
            iconColor: panel.micMuted ? Theme.red : panel.talking ? Theme.green : "transparent"
            tooltip: panel.voice !== null ? panel.voice.micTooltip : "Выключить микрофон"
            onTapped: if (panel.voice) panel.voice.toggleMute()
        }
        IconAction {
            objectName: "deafenButton"
            readonly property bool deafened: panel.voice !== null && panel.voice.deafened
            icon: deafened ? "qrc:/assets/icons/headset_off.svg" : "qrc:/assets/icons/headset.svg"
            iconColor: deafened ? Theme.red : "transparent"
            tooltip: deafened ? "Включить звук" : "Выключить звук"
            onTapped: if (panel.voice) panel.voice.toggleDeafen()
        }
        IconAction {
            objectName: "settingsButton"
            icon: "qrc:/assets/icons/settings.svg"
            tooltip: "Настройки"
            onTapped: panel.settingsRequested()
        }
    }

    SidebarMenu { id: statusMenu; objectName: "statusMenu" }
}
