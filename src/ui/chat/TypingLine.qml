import QtQuick
import Orvell
import Orvell.Base

// Who is typing, after three bouncing dots; changes cross-fade.
Item {
    id: line
    objectName: "typingLine"
    property string text
    height: 24

    property real t: 0
    NumberAnimation on t {
        from: 0
        to: 1
        duration: 1100
        loops: Animation.Infinite
        running: line.text !== "" && !Motion.reduced
    }

    Row {
        id: dots
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        opacity: line.text !== "" ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.of(150) } }
        Repeater {
            model: 3
            Rectangle {
                required property int index
                readonly property real phase: {
                    const p = line.t - 0.18 * index
                    return p - Math.floor(p)
                }
                readonly property real wave: phase < 0.5 ? Math.sin(2 * Math.PI * phase) : 0
                width: 6
                height: 6
                radius: 3
                color: Theme.text
                opacity: 0.4 + 0.6 * wave
                transform: Translate { y: -3 * parent.wave }
            }
        }
    }
    Text {
        id: label
        anchors.left: dots.right
        anchors.leftMargin: 6
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: line.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.text
        font.pixelSize: 13 * Theme.textScale
        Behavior on text {
            SequentialAnimation {
                NumberAnimation { target: label; property: "opacity"; to: 0; duration: Motion.of(75) }
                PropertyAction {}
                NumberAnimation { target: label; property: "opacity"; to: 1; duration: Motion.of(75) }
            }
        }
    }
}
