import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// The soundboard: the session server's sounds in three columns, above `anchor` (a point in
// the window) over a transparent barrier; a click outside closes it. A tap asks the service to
// play the sound for everyone in the channel; the panel itself plays nothing.
Popup {
    id: panel
    objectName: "soundboardPanel"
    property var appState: null
    property var voice: null
    property real guildId: 0
    property point anchor
    // Set when "Добавить" closed the panel: the opener shows the server's sounds next.
    property bool manageRequested: false

    readonly property real screenWidth: parent ? parent.width : 0
    readonly property real screenHeight: parent ? parent.height : 0
    readonly property size panelSize: SoundRules.panelSize(sounds.count, screenWidth)
    readonly property point panelPos: SoundRules.panelPosition(anchor, panelSize,
                                                               Qt.size(screenWidth, screenHeight))

    parent: Overlay.overlay
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: panelSize.width
    height: panelSize.height
    x: panelPos.x
    y: panelPos.y

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.of(120); easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: Motion.of(120); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.of(100) }
    }

    SoundListModel {
        id: sounds
        appState: panel.appState
        voice: panel.voice
        guildId: panel.guildId
        onRefused: text => Widgets.showSnack(panel.parent, text)
    }

    background: Item {
        Elevation { anchors.fill: parent; radius: 10; depth: 16; strength: 0.3 }
        Rectangle { anchors.fill: parent; radius: 10; color: Theme.sidebar }
    }

    contentItem: Item {
        Item {
            id: header
            x: 12
            width: parent.width - 24
            height: 34

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "ЗВУКОВАЯ ПАНЕЛЬ"
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: 12 * Theme.textScale
                font.bold: true
                font.letterSpacing: 0.4
            }
            AppButton {
                objectName: "soundboardAdd"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: sounds.canManage
                flat: true
                text: "Добавить"
                onClicked: {
                    panel.manageRequested = true
                    panel.close()
                }
            }
        }

        CenteredMessage {
            anchors.top: header.bottom
            anchors.bottom: footer.top
            anchors.left: parent.left
            anchors.right: parent.right
            visible: sounds.count === 0
            title: sounds.guildKnown ? "Звуков пока нет" : "Звуки есть только на серверах"
            subtitle: sounds.guildKnown
                      ? "Их добавляют в настройках сервера, вкладка «Звуки»."
                      : ""
        }

        GridView {
            id: grid
            anchors.top: header.bottom
            anchors.bottom: footer.top
            x: 12
            width: parent.width - 24 + 6
            visible: sounds.count > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            cellWidth: width / 3
            // The panel's height gives each row 62: a tile and the gap under it.
            cellHeight: 62
            model: sounds
            delegate: Item {
                id: cell
                required property real soundId
                required property string name
                required property string emoji
                required property string tooltip
                width: grid.cellWidth
                height: grid.cellHeight

                SoundTile {
                    objectName: "sound-" + cell.soundId
                    width: parent.width - 6
                    height: parent.height - 6
                    soundId: cell.soundId
                    name: cell.name
                    emoji: cell.emoji
                    tooltip: cell.tooltip
                    highlighted: sounds.highlightedId === cell.soundId
                    onTapped: sounds.play(cell.soundId)
                }
            }
        }

        // The soundboard volume, the same preference the settings show.
        Row {
            id: footer
            anchors.bottom: parent.bottom
            x: 12
            width: parent.width - 24
            height: 26
            spacing: 8
            visible: sounds.guildKnown

            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                source: volume.value > 0 ? "qrc:/assets/icons/volume.svg"
                                         : "qrc:/assets/icons/volume_off.svg"
                color: Theme.muted
            }
            Slider {
                id: volume
                objectName: "soundboardVolume"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 24
                height: 20
                from: 0
                to: 1
                padding: 0
                value: sounds.volume
                background: Rectangle {
                    x: volume.leftPadding
                    y: volume.topPadding + volume.availableHeight / 2 - height / 2
                    width: volume.availableWidth
                    height: 4
                    radius: 2
                    color: Theme.input
                    Rectangle {
                        width: volume.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: Theme.accent
                    }
                }
                handle: Rectangle {
                    x: volume.leftPadding + volume.visualPosition * (volume.availableWidth - width)
                    y: volume.topPadding + volume.availableHeight / 2 - height / 2
                    implicitWidth: 14
                    implicitHeight: 14
                    radius: 7
                    color: "white"
                }
                onMoved: sounds.volume = value
                Accessible.name: "Громкость звуковой панели"
            }
        }
    }
}
