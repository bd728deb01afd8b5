import QtQuick
import Orvell
import Orvell.Base

// STAND-IN for the friends view: the friend list, live from the store.
Rectangle {
    id: friends
    objectName: "friendsStandIn"
    property var model

    color: Theme.chat

    ListView {
        anchors.fill: parent
        anchors.margins: 24
        clip: true
        spacing: 8
        model: friends.model.friends
        delegate: Row {
            id: entry
            required property string name
            required property string presence
            spacing: 8
            PresenceDot {
                anchors.verticalCenter: parent.verticalCenter
                presence: entry.presence
                size: 10
                cutout: Theme.chat
            }
            Text {
                text: entry.name
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 15 * Theme.textScale
            }
        }
    }
}
