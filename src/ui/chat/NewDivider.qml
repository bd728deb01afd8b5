import QtQuick
import Orvell
import Orvell.Base

// The red line before the first new message, ending in the tag "НОВЫЕ". Once it has been made
// (it came into the list's range), the new-messages bar goes.
Item {
    id: divider
    objectName: "newDivider"
    required property var pane
    implicitHeight: 24

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        x: 16
        width: tag.x - x
        height: 1
        color: Theme.red
    }
    Rectangle {
        id: tag
        anchors.verticalCenter: parent.verticalCenter
        x: divider.width - 16 - width
        width: tagText.implicitWidth + 8
        height: 16
        radius: 4
        color: Theme.red
        Text {
            id: tagText
            anchors.centerIn: parent
            text: "НОВЫЕ"
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 10 * Theme.textScale
            font.bold: true
        }
    }
    Component.onCompleted: reused()
    function reused() {
        divider.pane.dividerShown()
    }
}
