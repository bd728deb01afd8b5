import QtQuick
import Orvell
import Orvell.Base

// STAND-IN for the member list: names and presence, live from the store.
Rectangle {
    id: members
    objectName: "membersStandIn"
    property var model

    color: Theme.sidebar

    ListView {
        anchors.fill: parent
        anchors.margins: 12
        clip: true
        spacing: 6
        model: members.model.members
        delegate: Row {
            id: entry
            required property string name
            required property string presence
            spacing: 8
            PresenceDot {
                anchors.verticalCenter: parent.verticalCenter
                presence: entry.presence
                size: 10
            }
            Text {
                text: entry.name
                textFormat: Text.PlainText
                color: entry.presence === "offline" ? Theme.faint : Theme.text
                font.pixelSize: 14 * Theme.textScale
            }
        }
    }
}
