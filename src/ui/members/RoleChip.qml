import QtQuick
import Orvell
import Orvell.Base

// A role on the profile card: a dot in the role's colour and its name.
Rectangle {
    id: chip
    property string name: ""
    property color dotColor: Theme.muted

    objectName: "roleChip-" + name
    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 8
    radius: 4
    color: Theme.panel

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: chip.dotColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.name
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 12.5 * Theme.textScale
        }
    }
}
