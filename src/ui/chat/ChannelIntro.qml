import QtQuick
import Orvell
import Orvell.Base

// The top of a complete history: "#" (or "@" for a conversation) in a circle, a title, a line.
Item {
    id: intro
    objectName: "channelIntro"
    required property var pane
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        x: 16
        y: 16
        width: intro.width - 32
        spacing: 8

        Rectangle {
            width: 68
            height: 68
            radius: 34
            color: Theme.input
            Text {
                anchors.centerIn: parent
                visible: intro.pane.conversation
                text: "@"
                textFormat: Text.PlainText
                color: Theme.textStrong
                font.pixelSize: 36
                font.bold: true
            }
            SvgIcon {
                anchors.centerIn: parent
                visible: !intro.pane.conversation
                width: 40
                height: 40
                source: "qrc:/assets/icons/hash.svg"
                color: Theme.textStrong
            }
        }
        Text {
            width: parent.width
            text: intro.pane.introTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textStrong
            font.pixelSize: 28 * Theme.textScale
            font.bold: true
        }
        Text {
            width: parent.width
            text: intro.pane.introText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 15 * Theme.textScale
        }
    }
}
