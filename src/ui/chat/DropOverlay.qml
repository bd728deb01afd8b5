import QtQuick
import Orvell
import Orvell.Base

// Files dragged over the pane dim it and say where they go; dropping hands their paths on.
DropArea {
    id: drop
    objectName: "dropOverlay"
    property string text
    signal filesDropped(var paths)
    keys: ["text/uri-list"]

    onDropped: event => {
        const paths = []
        for (const url of event.urls) {
            const local = Kit.localPath(url)
            if (local !== "")
                paths.push(local)
        }
        if (paths.length > 0)
            drop.filesDropped(paths)
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0.12, 0.12, 0.13, 0.8)
        opacity: drop.containsDrag ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Motion.of(120) } }

        Column {
            anchors.centerIn: parent
            spacing: 16
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                radius: 36
                color: Theme.accent
                Text {
                    anchors.centerIn: parent
                    text: "⇪"
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 36
                }
            }
            Text {
                text: drop.text
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 18 * Theme.textScale
                font.weight: Font.DemiBold
            }
        }
    }
}
