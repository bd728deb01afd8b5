import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The pinned messages of a channel, inside the pins popover. A tap on a card jumps to the
// message (and `jumped` lets the popover close); who may unpin gets the action on each card.
Rectangle {
    id: panel
    objectName: "pinsPanel"
    property var appState: null
    property real channelId: 0
    signal jumped()

    implicitWidth: 420
    implicitHeight: 420
    radius: Theme.menuRadius
    color: Theme.sidebar

    PinsModel {
        id: pins
        state: panel.appState
        channelId: panel.channelId
    }

    // Rounded above like the panel, square below.
    Rectangle {
        id: header
        width: parent.width
        height: 48
        radius: panel.radius
        color: Theme.rail
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: Math.min(parent.height, panel.radius)
            color: Theme.rail
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 8
            SvgIcon {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                source: "qrc:/assets/icons/pin.svg"
                color: Theme.textStrong
            }
            Text {
                Layout.fillWidth: true
                text: "Закреплённые сообщения"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textStrong
                font.pixelSize: 15 * Theme.textScale
                font.bold: true
            }
        }
    }

    Item {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Spinner {
            anchors.centerIn: parent
            visible: pins.loading
            size: 24
            color: Theme.muted
        }
        Text {
            objectName: "pinsError"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: !pins.loading && pins.error !== ""
            text: pins.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.muted
            font.pixelSize: 14 * Theme.textScale
        }
        CenteredMessage {
            anchors.fill: parent
            visible: !pins.loading && pins.error === "" && pins.count === 0
            icon: "qrc:/assets/icons/pin.svg"
            title: "Здесь пока пусто"
            subtitle: "Закрепляйте важные сообщения через меню сообщения."
        }
        ListView {
            id: list
            objectName: "pinsList"
            anchors.fill: parent
            anchors.margins: 12
            visible: pins.count > 0
            clip: true
            spacing: 8
            boundsBehavior: Flickable.StopAtBounds
            model: pins
            delegate: ResultCard {
                id: pinCard
                required property real messageId
                required property var card
                objectName: "pinCard-" + messageId
                width: list.width
                message: card
                trailing: pins.canUnpin ? unpinAction : null
                onTapped: {
                    pins.open(messageId)
                    panel.jumped()
                }

                Component {
                    id: unpinAction
                    IconAction {
                        objectName: "unpin-" + pinCard.messageId
                        icon: "qrc:/assets/icons/close.svg"
                        iconSize: 16
                        padding: 4
                        tooltip: "Открепить"
                        onTapped: {
                            const id = pinCard.messageId
                            Widgets.guarded(panel, () => Widgets.wait(pins.unpin(id)))
                        }
                    }
                }
            }
        }
    }
}
