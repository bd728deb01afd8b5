import QtQuick
import Orvell
import Orvell.Base

// A message's text: its blocks (text, code, a lone spoiler) stacked. It is built and cached by
// RichText; a change of names or palette rebuilds only the texts that are on screen.
Column {
    id: messageText
    property string content
    // What the text belongs to (a message id): revealed spoilers are forgotten when it changes.
    property var key
    // Names of mentions are the members' in this server (0: none).
    property double guildId: 0
    // Put at the end of the last paragraph, e.g. the edited marker; empty: none.
    property string trailingText
    property string trailingTooltip
    property real baseSize: 15
    property real lineHeight: 1.375
    property color color: Theme.text
    signal trailingActivated()

    readonly property richView view: {
        RichText.generation
        return RichText.render(content, guildId, trailingText, baseSize, lineHeight, color)
    }
    readonly property bool emojiOnly: view.emojiOnly

    Repeater {
        model: messageText.view.count
        delegate: Item {
            id: slot
            required property int index
            readonly property richViewBlock block: messageText.view.block(index)

            width: messageText.width
            height: loader.item ? loader.item.height : 0

            Loader {
                id: loader
                sourceComponent: slot.block.kind === "code" ? codeComponent
                                : slot.block.kind === "spoiler" ? spoilerComponent
                                : textComponent
            }
            Component {
                id: textComponent
                RichParagraph {
                    width: slot.width
                    block: slot.block
                    key: messageText.key
                    trailingTooltip: messageText.trailingTooltip
                    onTrailingActivated: messageText.trailingActivated()
                }
            }
            Component {
                id: codeComponent
                CodeBlock {
                    width: slot.width
                    height: implicitHeight
                    html: slot.block.html
                }
            }
            Component {
                id: spoilerComponent
                Spoiler {
                    text: slot.block.plain
                    key: messageText.key
                    maxWidth: slot.width
                    fontSize: messageText.view.size * Theme.textScale
                    lineHeight: messageText.view.lineHeight
                    color: messageText.color
                }
            }
        }
    }
}
