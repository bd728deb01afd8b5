import QtQuick
import Orvell
import Orvell.Base

// A conversation's call, at the top of the conversation: the embedded stage while the user is
// in a call with video, otherwise the participants and the call's buttons. Nothing while the
// call is empty and the user is not in it.
Item {
    id: panel
    objectName: "dmCallPanel"
    property var appState: null
    property var voice: null
    property real conversationId: 0
    // The embedded stage, set by the conversation view.
    property Component videoGrid: null

    visible: call.shown
    implicitHeight: !call.shown ? 0 : (stage.active ? 420 : 200)

    CallPanelModel {
        id: call
        appState: panel.appState
        voice: panel.voice
        conversationId: panel.conversationId
    }

    Loader {
        id: stage
        anchors.fill: parent
        active: call.showStage && panel.videoGrid !== null
        visible: active
        sourceComponent: panel.videoGrid
    }

    Rectangle {
        anchors.fill: parent
        visible: call.shown && !stage.active
        color: Theme.rail

        Column {
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 16

            Flow {
                id: people
                readonly property real cell: 86
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.max(cell, Math.min(parent.width,
                                               call.count * (cell + spacing) - spacing))
                spacing: 18

                Repeater {
                    model: call
                    delegate: Column {
                        id: person
                        required property real userId
                        required property string displayName
                        required property var user
                        required property bool muted
                        width: people.cell
                        spacing: 6

                        Avatar {
                            anchors.horizontalCenter: parent.horizontalCenter
                            user: person.user
                            size: 72
                            cutout: Theme.rail
                            speaking: call.inCall && panel.voice !== null
                                      && panel.voice.revision >= 0
                                      && panel.voice.isSpeaking(person.userId)
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 4
                            Text {
                                width: Math.min(implicitWidth,
                                                people.cell - (person.muted ? 18 : 0))
                                text: person.displayName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.textStrong
                                font.pixelSize: 13 * Theme.textScale
                            }
                            SvgIcon {
                                visible: person.muted
                                anchors.verticalCenter: parent.verticalCenter
                                width: 14
                                height: 14
                                source: "qrc:/assets/icons/mic_off.svg"
                                color: Theme.red
                            }
                        }
                    }
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: call.inCall

                CallRoundButton {
                    objectName: "callMic"
                    tooltip: "Микрофон"
                    icon: call.micOff ? "qrc:/assets/icons/mic_off.svg" : "qrc:/assets/icons/mic.svg"
                    fill: call.micOff ? Theme.red : Theme.input
                    onTapped: call.toggleMute()
                }
                CallRoundButton {
                    objectName: "callSound"
                    tooltip: "Звук"
                    icon: call.deafened ? "qrc:/assets/icons/headset_off.svg"
                                        : "qrc:/assets/icons/headset.svg"
                    fill: call.deafened ? Theme.red : Theme.input
                    onTapped: call.toggleDeafen()
                }
                CallRoundButton {
                    objectName: "callCamera"
                    tooltip: "Камера"
                    icon: call.cameraOn ? "qrc:/assets/icons/call_camera.svg"
                                        : "qrc:/assets/icons/call_camera_off.svg"
                    onTapped: call.toggleCamera()
                }
                CallRoundButton {
                    objectName: "callShare"
                    tooltip: "Демонстрация экрана"
                    icon: "qrc:/assets/icons/call_screen.svg"
                    onTapped: Share.showSharePicker(panel, panel.voice)
                }
                CallRoundButton {
                    objectName: "callHangUp"
                    tooltip: "Завершить"
                    icon: "qrc:/assets/icons/call_end.svg"
                    fill: Theme.red
                    onTapped: Widgets.guarded(panel, () => Widgets.wait(call.leave()))
                }
            }

            Rectangle {
                id: joinButton
                objectName: "callJoin"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !call.inCall
                width: joinRow.implicitWidth + 32
                height: 40
                radius: 6
                color: joinArea.containsMouse ? Qt.darker(Theme.green, 1.1) : Theme.green
                Accessible.role: Accessible.Button
                Accessible.name: joinText.text
                Accessible.onPressAction: call.join()

                Row {
                    id: joinRow
                    anchors.centerIn: parent
                    spacing: 8
                    SvgIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        source: "qrc:/assets/icons/call.svg"
                        color: "white"
                    }
                    Text {
                        id: joinText
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Присоединиться к звонку"
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                }
                MouseArea {
                    id: joinArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: call.join()
                }
            }
        }
    }
}
