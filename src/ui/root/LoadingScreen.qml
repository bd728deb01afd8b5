import QtQuick
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// The screen while the session starts or loads; with a load error, the way out or to retry.
Rectangle {
    id: screen
    property var appState
    readonly property string error: appState ? appState.loadError : ""

    color: Theme.rail

    Column {
        anchors.centerIn: parent
        spacing: 20
        visible: screen.error === ""

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/icons/headset.svg"
            sourceSize: Qt.size(56, 56)
            width: 56
            height: 56
        }
        Rectangle {
            id: track
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140
            height: 3
            radius: 1.5
            color: Theme.input
            clip: true

            Rectangle {
                id: bar
                width: track.width * 0.35
                height: track.height
                radius: track.radius
                color: Theme.accent
                NumberAnimation on x {
                    from: -bar.width
                    to: track.width
                    duration: 1100
                    loops: Animation.Infinite
                    running: screen.visible && screen.error === ""
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        visible: screen.error !== ""

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/icons/cloud_off.svg"
            sourceSize: Qt.size(48, 48)
            width: 48
            height: 48
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Не удалось подключиться"
            color: Theme.textStrong
            font.pixelSize: 18
            font.bold: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: screen.error
            color: Theme.muted
            font.pixelSize: 14
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            topPadding: 8

            Button {
                id: signOut
                text: "Выйти"
                flat: true
                onClicked: screen.appState.signOut()
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: signOut.text
                    color: Theme.text
                    font.pixelSize: 14
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 96
                    implicitHeight: 38
                    radius: 12
                    color: signOut.hovered ? Theme.hover : "transparent"
                }
            }
            Button {
                id: retry
                text: "Повторить"
                onClicked: screen.appState.retry()
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: retry.text
                    color: "white"
                    font.pixelSize: 14
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 120
                    implicitHeight: 38
                    radius: 12
                    color: retry.hovered ? Theme.accentHover : Theme.accent
                }
            }
        }
    }
}
