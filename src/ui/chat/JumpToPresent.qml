import QtQuick
import Orvell
import Orvell.Base

// Shown while the reader is away from the newest messages: how many new ones came, or
// "К последним сообщениям"; a tap glides back down.
Rectangle {
    id: button
    objectName: "jumpToPresent"
    required property var pane
    signal tapped()

    readonly property bool counting: pane.unseenCount > 0
    width: label.implicitWidth + 36
    height: 32
    radius: 16
    color: counting ? Theme.accent : Theme.sidebar
    opacity: pane.awayFromPresent ? 1 : 0
    scale: pane.awayFromPresent ? 1 : 0.9
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: Motion.of(160) } }
    Behavior on scale { NumberAnimation { duration: Motion.of(160) } }

    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        x: 14
        text: button.pane.jumpLabel + "  ↓"
        textFormat: Text.PlainText
        color: button.counting ? "white" : Theme.text
        font.pixelSize: 13 * Theme.textScale
        font.weight: Font.DemiBold
    }
    TapHandler { onTapped: button.tapped() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
