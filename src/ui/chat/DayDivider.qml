import QtQuick
import Orvell
import Orvell.Base

// The date between two thin lines.
Item {
    id: divider
    required property var day
    implicitHeight: 40

    Rectangle {
        anchors.verticalCenter: label.verticalCenter
        x: 16
        width: label.x - 8 - x
        height: 1
        color: Theme.divider
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: divider.day ? ChatFormat.dayTitle(divider.day) : ""
        textFormat: Text.PlainText
        color: Theme.faint
        font.pixelSize: 12 * Theme.textScale
        font.weight: Font.DemiBold
    }
    Rectangle {
        anchors.verticalCenter: label.verticalCenter
        x: label.x + label.width + 8
        width: divider.width - 16 - x
        height: 1
        color: Theme.divider
    }
}
