import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// Under a message that has a thread: its name, how many messages and how recent, and a click
// that opens it. Nothing shows while the message has no thread.
Item {
    id: chip
    objectName: "threadChip"
    property var appState: null
    property real channelId: 0
    property real messageId: 0

    readonly property alias view: chipView

    ThreadChipView {
        id: chipView
        state: chip.appState
        channelId: chip.channelId
        messageId: chip.messageId
    }

    visible: chipView.exists
    implicitWidth: box.width
    implicitHeight: chipView.exists ? 6 + box.height : 0

    HoverBox {
        id: box
        y: 6
        width: Math.min(420, chip.width > 0 ? chip.width : 420, content.implicitWidth + 24)
        height: 40
        tappable: true
        radius: 8
        decoration: ({ color: Theme.sidebar, radius: 8, borderColor: Theme.rail, borderWidth: 1 })
        hoverDecoration: ({ color: Theme.hover, radius: 8, borderColor: Theme.rail, borderWidth: 1 })
        onTapped: chipView.open()

        RowLayout {
            id: content
            x: 12
            width: box.width - 24
            height: box.height
            spacing: 0

            SvgIcon {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                source: "qrc:/assets/icons/forum.svg"
                color: Theme.iconAccent
            }
            Text {
                objectName: "threadChipName"
                Layout.leftMargin: 8
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                text: chipView.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textStrong
                font.pixelSize: 14 * Theme.textScale
                font.weight: chipView.bold ? Font.Bold : Font.DemiBold
            }
            Text {
                objectName: "threadChipCount"
                Layout.leftMargin: 10
                text: chipView.countText
                textFormat: Text.PlainText
                color: Theme.link
                font.pixelSize: 13 * Theme.textScale
            }
            Text {
                objectName: "threadChipAgo"
                Layout.leftMargin: 8
                visible: chipView.agoText !== ""
                text: chipView.agoText
                textFormat: Text.PlainText
                color: Theme.faint
                font.pixelSize: 13 * Theme.textScale
            }
            SvgIcon {
                Layout.leftMargin: 6
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                source: "qrc:/assets/icons/chevron_right.svg"
                color: Theme.faint
            }
        }
    }
}
