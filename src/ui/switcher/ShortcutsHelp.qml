import QtQuick
import Orvell
import Orvell.Base

// The keyboard shortcuts, each described on the left with its keys on the right.
AppDialog {
    id: dialog
    objectName: "shortcutsHelp"
    title: "Горячие клавиши"
    dialogWidth: 520

    Column {
        id: table
        width: parent.width
        spacing: 10

        Repeater {
            model: ShortcutTableModel {}
            Item {
                id: entry
                required property string keys
                required property string description
                width: table.width
                height: Math.max(label.implicitHeight, cap.height)

                Text {
                    id: label
                    anchors.left: parent.left
                    anchors.right: cap.left
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.description
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.text
                    font.pixelSize: 14 * Theme.textScale
                }
                KeyCap {
                    id: cap
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.keys
                }
            }
        }
    }
}
