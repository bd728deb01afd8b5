import QtQuick
import Orvell
import Orvell.Base

// The incoming-call card, placed once over the home screen: while a conversation rings, a card
// 40 from the top, centred, with the caller, the conversation's title and the two answers.
// The ring plays from the moment the call starts ringing until it stops.
Item {
    id: overlay
    property var appState: null
    property var voice: null

    anchors.fill: parent

    IncomingCallView {
        id: call
        appState: overlay.appState
        voice: overlay.voice
    }

    Item {
        id: card
        objectName: "incomingCall"
        visible: call.active
        width: 300
        height: column.implicitHeight + 48
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40

        Elevation {
            anchors.fill: parent
            radius: 12
            depth: 20
            strength: 0.32
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Theme.sidebar
        }
        // Presses on the card stay on the card.
        MouseArea { anchors.fill: parent }

        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 0

            Avatar {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: call.hasCaller
                user: call.hasCaller ? call.caller : null
                size: 80
            }
            Item { width: 1; height: call.hasCaller ? 14 : 0 }
            Text {
                width: parent.width
                text: call.title
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                color: Theme.textStrong
                font.pixelSize: 18 * Theme.textScale
                font.bold: true
            }
            Item { width: 1; height: 4 }
            Text {
                width: parent.width
                text: "Входящий звонок…"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                color: Theme.muted
                font.pixelSize: 14 * Theme.textScale
            }
            Item { width: 1; height: 20 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 48

                CallRoundButton {
                    objectName: "callDecline"
                    icon: "qrc:/assets/icons/call_end.svg"
                    tooltip: "Отклонить"
                    fill: Theme.red
                    onTapped: call.decline()
                }
                CallRoundButton {
                    objectName: "callAnswer"
                    icon: "qrc:/assets/icons/call.svg"
                    tooltip: "Ответить"
                    fill: Theme.green
                    onTapped: call.answer()
                }
            }
        }
    }
}
