import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// One found or pinned message: an optional label, the author with the date, and the text cut
// short (or what is attached). A tap anywhere but on the trailing action leads to the message.
Item {
    id: card
    objectName: "resultCard-" + shownId
    // resultCardMap() of the message, or a row's `card` role.
    property var message: ({})
    property string label: ""
    // An action at the right of the author line, e.g. unpinning; null for none.
    property Component trailing: null
    signal tapped()

    readonly property real shownId: message && message.messageId !== undefined
                                      ? message.messageId : 0
    readonly property string content: message && message.content !== undefined
                                      ? message.content : ""
    readonly property string attachmentLine: message && message.attachmentLine !== undefined
                                             ? message.attachmentLine : ""
    readonly property bool hovered: box.hovered

    implicitWidth: 300
    implicitHeight: column.height + 20

    // Under the content, so that the trailing action and the text's own links take their taps.
    HoverBox {
        id: box
        anchors.fill: parent
        tappable: true
        decoration: ({ color: Theme.chat, radius: 8 })
        hoverDecoration: ({ color: Theme.hover, radius: 8 })
        onTapped: card.tapped()
    }

    Column {
        id: column
        x: 10
        y: 10
        width: card.width - 20
        spacing: 6

        Text {
            width: parent.width
            visible: card.label !== ""
            text: card.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: 12 * Theme.textScale
            font.weight: Font.DemiBold
        }
        RowLayout {
            id: authorRow
            width: parent.width
            spacing: 8

            Avatar {
                user: card.message ? card.message.author : null
                size: 30
                cutout: card.hovered ? Theme.hover : Theme.chat
            }
            Text {
                // The name gives way to the date, "Перейти" and the action.
                Layout.preferredWidth: Math.min(implicitWidth, Math.max(40,
                    authorRow.width - 30 - date.implicitWidth - go.implicitWidth
                    - (action.visible ? action.width : 0) - 5 * authorRow.spacing))
                text: card.message && card.message.authorName !== undefined
                      ? card.message.authorName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: card.message && card.message.hasNameColor === true
                       ? card.message.nameColor : Theme.textStrong
                font.pixelSize: 15 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Text {
                id: date
                text: card.message && card.message.date !== undefined ? card.message.date : ""
                textFormat: Text.PlainText
                color: Theme.faint
                font.pixelSize: 11.5 * Theme.textScale
            }
            Item { Layout.fillWidth: true }
            Text {
                id: go
                visible: card.hovered
                text: "Перейти"
                textFormat: Text.PlainText
                color: Theme.link
                font.pixelSize: 12 * Theme.textScale
            }
            Loader {
                id: action
                visible: active
                active: card.trailing !== null
                sourceComponent: card.trailing
            }
        }
        MessageText {
            visible: card.content !== ""
            width: parent.width
            content: card.content
            key: card.shownId
            guildId: card.message && card.message.guildId !== undefined ? card.message.guildId : 0
            baseSize: 14
            lineHeight: 1.35
        }
        Text {
            width: parent.width
            visible: card.content === "" && card.attachmentLine !== ""
            text: card.attachmentLine
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: 14 * Theme.textScale
        }
    }
}
