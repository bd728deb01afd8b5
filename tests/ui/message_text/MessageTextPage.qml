import QtQuick
import QtQuick.Window
import Orvell
import Orvell.Base

// Message texts of every kind, for screenshots and taps.
Window {
    id: window
    width: 760
    height: 900
    visible: true
    color: Theme.chat
    title: "Message text"

    // A stored custom emoji's file, set by the test.
    property string partyId: ""
    readonly property string party: "<:orvell_party:" + partyId + ">"
    property int editsOpened: 0

    property alias styled: styled
    property alias mentions: mentions
    property alias inlineSpoiler: inlineSpoiler
    property alias loneSpoiler: loneSpoiler
    property alias code: code
    property alias emojiOnly: emojiOnly
    property alias injected: injected

    Column {
        x: 24
        y: 20
        width: parent.width - 48
        spacing: 14

        MessageText {
            id: styled
            width: parent.width
            content: "Привет, **жирный _и курсив_**, __подчёркнутый__, ~~зачёркнутый~~, "
                     + "`код <b>` и ссылка (https://example.com/a_b)."
        }
        MessageText {
            id: mentions
            width: parent.width
            guildId: 1
            content: "<@7>, <@2> и <@99>: посмотрите " + window.party + " вот"
        }
        MessageText {
            id: inlineSpoiler
            width: parent.width
            content: "Концовка: ||все выжили|| — правда"
            trailingText: "(изменено)"
            trailingTooltip: "Изменено вчера. Нажмите, чтобы увидеть историю"
            onTrailingActivated: window.editsOpened++
        }
        MessageText {
            id: loneSpoiler
            width: parent.width
            content: "||одинокий спойлер||"
        }
        MessageText {
            id: code
            width: parent.width
            content: "Так:\n```cpp\nint main() {\n    return 0; // <ok>\n}\n```"
            trailingText: "(изменено)"
            onTrailingActivated: window.editsOpened++
        }
        MessageText {
            id: emojiOnly
            width: parent.width
            content: window.party + window.party + " 👍"
        }
        MessageText {
            id: injected
            width: parent.width
            content: "<img src=x> <a href=\"file:///etc/passwd\">тык</a> &amp; <script>1</script>"
        }
        Row {
            spacing: 12
            EmojiText { text: window.party; size: 22 }
            EmojiText { text: "👍"; size: 22 }
            EmojiText { text: "ok"; size: 22 }
        }
    }
}
