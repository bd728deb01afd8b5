import QtQuick
import Orvell
import Orvell.Base

// One sound of the panel: its emoji above its name, the accent colour while just triggered,
// and after 500 ms a tooltip with the name and the length.
Rectangle {
    id: tile
    property real soundId: 0
    property string name: ""
    property string emoji: ""
    property string tooltip: ""
    property bool highlighted: false

    signal tapped()

    radius: 8
    color: highlighted ? Theme.accent : (area.containsMouse ? Theme.hover : Theme.input)
    Behavior on color { ColorAnimation { duration: Motion.of(120) } }
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: tapped()

    Column {
        anchors.centerIn: parent
        width: parent.width - 12
        spacing: 2
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.emoji
            textFormat: Text.PlainText
            font.pixelSize: 20
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: tile.highlighted ? "white" : Theme.text
            font.pixelSize: 12.5 * Theme.textScale
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }
    AppToolTip {
        visible: area.containsMouse
        delay: 500
        text: tile.tooltip
    }
}
