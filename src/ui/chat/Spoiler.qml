import QtQuick
import Orvell
import Orvell.Base

// Hidden text: a block in the spoiler colour until a tap reveals it for good.
Item {
    id: spoiler
    objectName: "spoiler"
    property string text
    property real fontSize: 15
    property real lineHeight: 1.375
    property color color: Theme.text
    // The widest it may grow; the text wraps inside.
    property real maxWidth: 400
    property bool revealed: false
    // What the spoiler belongs to: a new owner starts hidden.
    property var key
    onKeyChanged: revealed = false

    implicitWidth: label.width + 4
    implicitHeight: label.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 3
        color: spoiler.revealed ? "#22FFFFFF" : Theme.spoiler
        Behavior on color { ColorAnimation { duration: Motion.of(150) } }
    }
    Text {
        id: label
        x: 2
        width: Math.min(implicitWidth, Math.max(0, spoiler.maxWidth - 4))
        text: spoiler.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Theme.fontFamily
        font.pixelSize: spoiler.fontSize
        lineHeight: spoiler.lineHeight
        color: spoiler.revealed ? spoiler.color : "transparent"
        Behavior on color { ColorAnimation { duration: Motion.of(150) } }
    }
    HoverHandler {
        cursorShape: spoiler.revealed ? Qt.ArrowCursor : Qt.PointingHandCursor
    }
    TapHandler {
        enabled: !spoiler.revealed
        onTapped: spoiler.revealed = true
    }
}
