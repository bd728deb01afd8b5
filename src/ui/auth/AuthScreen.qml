import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import Orvell
import Orvell.Base

// The sign-in card: signing in or creating an account, optionally on another server. It never
// navigates; a successful sign-in changes the store's phase and the root moves on.
Rectangle {
    id: screen
    objectName: "authScreen"
    property var appState

    color: Theme.rail

    AuthScreenState {
        id: form
        state: screen.appState
    }

    function submit() {
        form.submit(login.text, password.text, displayName.text, server.text)
    }

    // The diagonal backdrop, top-left to bottom-right.
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: screen.width; y2: screen.height
                GradientStop { position: 0; color: "#2A2F6B" }
                GradientStop { position: 0.5; color: "#1E1F22" }
                GradientStop { position: 1; color: "#14151A" }
            }
            startX: 0; startY: 0
            PathLine { x: screen.width; y: 0 }
            PathLine { x: screen.width; y: screen.height }
            PathLine { x: 0; y: screen.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Item {
            id: card
            objectName: "authCard"
            x: Math.round((scroller.width - width) / 2)
            y: Math.round(Math.max(24, (scroller.contentHeight - height) / 2))
            width: Math.min(440, scroller.width - 32)
            height: content.implicitHeight + 64

            Behavior on height {
                NumberAnimation { duration: Motion.of(180); easing.type: Easing.OutCubic }
            }

            Elevation { anchors.fill: parent; radius: 8; depth: 30; strength: 0.4 }
            Rectangle { anchors.fill: parent; radius: 8; color: Theme.chat }

            ColumnLayout {
                id: content
                x: 32
                y: 32
                width: card.width - 64
                spacing: 0

                Text {
                    textFormat: Text.PlainText
                    objectName: "authTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: form.title
                    color: Theme.textStrong
                    font.pixelSize: 24 * Theme.textScale
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    horizontalAlignment: Text.AlignHCenter
                    text: form.subtitle
                    color: Theme.muted
                    font.pixelSize: 15 * Theme.textScale
                    wrapMode: Text.Wrap
                }
                AuthField {
                    id: login
                    objectName: "loginField"
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    label: "ЛОГИН"
                    onSubmitted: screen.submit()
                }
                AuthField {
                    id: displayName
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    visible: form.registering
                    label: "ОТОБРАЖАЕМОЕ ИМЯ"
                    hint: "Как вас будут видеть другие (необязательно)"
                    onSubmitted: screen.submit()
                }
                AuthField {
                    id: password
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    label: "ПАРОЛЬ"
                    password: true
                    onSubmitted: screen.submit()
                }
                AuthField {
                    id: server
                    objectName: "serverField"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    visible: form.showServer
                    label: "АДРЕС СЕРВЕРА"
                    hint: form.defaultServer
                    // Used for every attempt, even while hidden.
                    text: form.initialServer
                    onSubmitted: screen.submit()
                }
                Text {
                    objectName: "authError"
                    Layout.fillWidth: true
                    Layout.topMargin: 14
                    visible: form.error !== ""
                    text: form.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.red
                    font.pixelSize: 14 * Theme.textScale
                }
                AppButton {
                    id: submitButton
                    objectName: "authSubmit"
                    Layout.fillWidth: true
                    Layout.topMargin: 22
                    Layout.preferredHeight: 44
                    enabled: !form.busy
                    text: form.busy ? "" : form.submitText
                    onClicked: screen.submit()

                    Spinner {
                        anchors.centerIn: parent
                        visible: form.busy
                        size: 20
                        lineWidth: 2.4
                        color: "white"
                    }
                }
                Item {
                    id: links
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    // Side by side when both fit, else the server link goes to its own line.
                    readonly property bool wrapped: modeGroup.implicitWidth + serverLink.implicitWidth + 8 > width
                    implicitHeight: wrapped ? modeGroup.implicitHeight + 8 + serverLink.implicitHeight
                                            : Math.max(modeGroup.implicitHeight, serverLink.implicitHeight)

                    Row {
                        id: modeGroup
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            text: form.switchPrompt
                            color: Theme.muted
                            font.pixelSize: 14 * Theme.textScale
                        }
                        LinkText {
                            objectName: "modeLink"
                            text: form.switchLink
                            onActivated: form.toggleMode()
                        }
                    }
                    LinkText {
                        id: serverLink
                        objectName: "serverLink"
                        x: links.wrapped ? 0 : links.width - width
                        y: links.wrapped ? modeGroup.implicitHeight + 8 : 0
                        text: form.serverLink
                        onActivated: form.toggleServer()
                    }
                }
            }
        }
    }

    Component.onCompleted: login.field.forceActiveFocus()

    component LinkText: Text {
        textFormat: Text.PlainText
        signal activated()
        color: Theme.link
        font.pixelSize: 14 * Theme.textScale
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: parent.activated()
        }
    }
}
