import QtQuick
import Orvell
import Orvell.Base

// A red pill with a count ("99+" from 100), ringed by the colour behind it.
Item {
    id: badge
    property int count: 0
    property color cutout: Theme.rail

    implicitWidth: pill.width
    implicitHeight: pill.height
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.centerIn: pill
        width: pill.width + 6
        height: pill.height + 6
        radius: height / 2
        color: badge.cutout
    }
    Rectangle {
        id: pill
        height: 18
        width: Math.max(18, label.implicitWidth + 10)
        radius: 9
        color: Theme.red

        Text {
            id: label
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: Kit.badgeText(badge.count)
            color: "white"
            font.pixelSize: 11
            font.bold: true
            lineHeight: 1.0
        }
    }
}
