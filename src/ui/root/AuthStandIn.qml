import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A plain sign-in form until the real sign-in screen exists.
Rectangle {
    id: auth
    property var appState
    property string error: ""
    property bool busy: false

    color: Theme.rail

    Connections {
        target: auth.appState
        function onAuthFailed(message) {
            auth.error = message
            auth.busy = false
        }
    }

    function submit() {
        error = ""
        busy = true
        appState.signIn(server.text, username.text, password.text)
    }

    Rectangle {
        anchors.centerIn: parent
        width: 420
        height: form.implicitHeight + 64
        radius: 16
        color: Theme.chat

        ColumnLayout {
            id: form
            anchors.fill: parent
            anchors.margins: 32
            spacing: 8

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "С возвращением!"
                color: Theme.textStrong
                font.pixelSize: 24
                font.bold: true
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 16
                text: "Мы так рады видеть вас снова!"
                color: Theme.muted
                font.pixelSize: 15
            }
            Label { text: "СЕРВЕР"; color: Theme.muted; font.pixelSize: 12; font.bold: true }
            TextField {
                id: server
                Layout.fillWidth: true
                text: auth.appState ? auth.appState.serverText : ""
                color: Theme.text
                background: Rectangle { radius: 12; color: Theme.input }
            }
            Label { text: "ИМЯ ПОЛЬЗОВАТЕЛЯ"; color: Theme.muted; font.pixelSize: 12; font.bold: true }
            TextField {
                id: username
                Layout.fillWidth: true
                focus: true
                color: Theme.text
                background: Rectangle { radius: 12; color: Theme.input }
                onAccepted: password.forceActiveFocus()
            }
            Label { text: "ПАРОЛЬ"; color: Theme.muted; font.pixelSize: 12; font.bold: true }
            TextField {
                id: password
                Layout.fillWidth: true
                echoMode: TextInput.Password
                passwordCharacter: "•"
                color: Theme.text
                background: Rectangle { radius: 12; color: Theme.input }
                onAccepted: auth.submit()
            }
            Text {
                Layout.fillWidth: true
                visible: auth.error !== ""
                text: auth.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.red
                font.pixelSize: 13
            }
            Button {
                id: enter
                Layout.fillWidth: true
                Layout.topMargin: 14
                enabled: !auth.busy
                text: "Вход"
                onClicked: auth.submit()
                contentItem: Text {
                    text: enter.text
                    color: "white"
                    font.pixelSize: 15
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitHeight: 44
                    radius: 12
                    color: enter.hovered ? Theme.accentHover : Theme.accent
                    opacity: enter.enabled ? 1 : 0.6
                }
            }
        }
    }
}
