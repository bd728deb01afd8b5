import QtQuick
import Orvell
import Orvell.Base

// Keys as printed on a key: the rail colour with a thicker lower edge.
Item {
    id: cap
    property string text: ""

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 10
    width: implicitWidth
    height: implicitHeight

    // The edge is the outer shape showing below and round the face (no per-side borders).
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Theme.divider
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        anchors.bottomMargin: 3
        radius: 5
        color: Theme.rail
    }
    Text {
        id: label
        x: 8
        y: 4
        text: cap.text
        textFormat: Text.PlainText
        color: Theme.textStrong
        font.pixelSize: 12.5 * Theme.textScale
        font.weight: Font.DemiBold
    }
}
