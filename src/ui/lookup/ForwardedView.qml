import QtQuick
import Orvell
import Orvell.Base

// The quote of a forwarded message: who wrote it, what it said, and a footer naming where it
// came from. The footer leads to the source while the source's channel is known.
Item {
    id: view
    objectName: "forwardedView"
    property var appState: null
    // forwardedMap() of the message; empty for none.
    property var forwarded: ({})

    readonly property bool present: !!forwarded && forwarded.messageId !== undefined
    readonly property string content: present ? forwarded.content : ""
    readonly property var sticker: present ? forwarded.sticker : ({})
    readonly property bool hasSticker: !!sticker && sticker.fileId !== undefined

    visible: present
    width: parent ? Math.min(560, parent.width) : 560
    implicitWidth: 560
    implicitHeight: present ? 4 + 6 + column.height + 8 : 0

    ForwardedLink {
        id: link
        appState: view.appState
        channelId: view.present ? view.forwarded.channelId : 0
    }

    Rectangle {
        y: 4
        width: 3
        height: view.height - 4
        radius: 1.5
        color: Theme.divider
    }

    Column {
        id: column
        x: 3 + 12
        y: 4 + 6
        width: view.width - x - 12
        spacing: 4

        Row {
            spacing: 6
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 15
                height: 15
                source: "qrc:/assets/icons/forward.svg"
                color: Theme.muted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Переслано"
                textFormat: Text.PlainText
                color: Theme.muted
                font.italic: true
                font.pixelSize: 12.5 * Theme.textScale
            }
        }
        Row {
            spacing: 8
            Avatar {
                anchors.verticalCenter: parent.verticalCenter
                user: view.present ? view.forwarded.author : null
                size: 20
                cutout: Theme.chat
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, column.width - 28)
                text: view.present ? view.forwarded.authorName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textStrong
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.DemiBold
            }
        }
        MessageText {
            visible: view.content !== ""
            width: column.width
            content: view.content
            key: view.present ? view.forwarded.messageId : 0
            guildId: 0
            baseSize: 15
            lineHeight: 1.375
        }
        Item {
            visible: view.hasSticker
            width: 120
            height: visible ? 120 : 0
            CustomEmojiImage {
                size: 120
                fileId: view.hasSticker ? view.sticker.fileId : ""
                animated: view.hasSticker ? view.sticker.animated === true : false
                name: view.hasSticker && view.sticker.name ? view.sticker.name : ""
            }
        }
        Text {
            id: footer
            objectName: "forwardedFooter"
            width: Math.min(implicitWidth, column.width)
            text: view.present ? view.forwarded.footer : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: link.linked ? (footerArea.containsMouse ? Theme.accentHover : Theme.link)
                               : Theme.faint
            font.pixelSize: 12 * Theme.textScale
            font.underline: link.linked && footerArea.containsMouse

            MouseArea {
                id: footerArea
                anchors.fill: parent
                enabled: link.linked
                hoverEnabled: link.linked
                cursorShape: link.linked ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: link.open(view.forwarded.messageId)
            }
        }
    }
}
