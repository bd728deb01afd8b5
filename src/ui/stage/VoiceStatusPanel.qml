import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The sidebar's session panel: the grade or the connecting signal, the status and the place
// (tap: open the call or the guild's stage), leave; when connected, camera, screen and the
// soundboard (guild channels only).
Rectangle {
    id: panel
    objectName: "voiceStatusPanel"
    property var voice: null
    property var appState: null
    // The sidebars hold one at the top and one at the bottom; the theme picks which shows.
    property bool placed: true

    signal soundboardRequested(point anchor)

    visible: placed && session.active
    implicitHeight: visible ? column.implicitHeight + 16 : 0
    color: Theme.panel

    VoiceSession {
        id: session
        voice: panel.voice
        appState: panel.appState
    }

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 8

        Item {
            width: parent.width
            height: 40

            Item {
                id: grade
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                QualityBars {
                    anchors.centerIn: parent
                    visible: session.connected
                    size: 16
                    quality: session.myQuality
                }
                SvgIcon {
                    anchors.centerIn: parent
                    visible: !session.connected
                    width: 18
                    height: 18
                    source: "qrc:/assets/icons/stage_signal.svg"
                    color: Theme[session.statusColor]
                }
            }

            Column {
                id: lines
                anchors.left: grade.right
                anchors.leftMargin: 8
                anchors.right: leave.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: session.statusText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme[session.statusColor]
                    font.pixelSize: 14 * Theme.textScale
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    text: session.placeText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: linesHover.hovered ? Theme.text : Theme.muted
                    font.pixelSize: 12 * Theme.textScale
                    font.underline: linesHover.hovered
                }
                HoverHandler { id: linesHover }
            }
            MouseArea {
                anchors.fill: lines
                cursorShape: Qt.PointingHandCursor
                onClicked: session.openPlace()
            }

            IconAction {
                id: leave
                objectName: "statusLeave"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "qrc:/assets/icons/call_end.svg"
                tooltip: "Отключиться"
                onTapped: session.leave()
            }
        }

        Row {
            id: actions
            visible: session.connected
            width: parent.width
            height: visible ? 32 : 0
            spacing: 8
            readonly property real buttonWidth: (width - spacing * (buttons - 1)) / buttons

            readonly property int buttons: session.panelControls.count

            // The stage's camera, screen and soundboard buttons, as the session lists them.
            Repeater {
                model: session.panelControls
                Rectangle {
                    id: action
                    required property string controlId
                    required property string controlIcon
                    required property string controlTooltip
                    required property bool controlActive
                    readonly property var modelData: ({ id: controlId, icon: controlIcon,
                                                       tooltip: controlTooltip, active: controlActive })
                    objectName: "status-" + modelData.id
                    width: actions.buttonWidth
                    height: 32
                    radius: 8
                    color: modelData.active ? Theme.accent : Theme.input
                    opacity: actionHover.hovered ? 0.85 : 1
                    SvgIcon {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        source: "qrc:/assets/icons/" + action.modelData.icon + ".svg"
                        color: action.modelData.active ? "white" : Theme.text
                    }
                    HoverHandler { id: actionHover }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            switch (action.modelData.id) {
                            case "camera": session.toggleCamera(); break
                            case "screen":
                                if (session.screenSharing)
                                    session.stopScreenShare()
                                else
                                    Share.showSharePicker(panel, panel.voice)
                                break
                            case "soundboard":
                                panel.soundboardRequested(action.mapToItem(null, action.width / 2, 0))
                                break
                            }
                        }
                    }
                    AppToolTip {
                        visible: actionHover.hovered
                        text: action.modelData.tooltip
                    }
                }
            }
        }
    }
}
