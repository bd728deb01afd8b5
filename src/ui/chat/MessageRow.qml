import QtQuick
import Orvell
import Orvell.Base

// One message in the list. The full form shows the avatar, the name and the time; a grouped
// one only the text. (The complete tile, with its actions, replaces this body.)
Item {
    id: row
    required property var pane
    required property double messageId
    required property bool grouped
    required property string authorName
    required property int authorColor
    required property string avatarId
    required property string content
    required property var createdAt
    required property var editedAt
    required property bool removing
    required property bool flash

    readonly property bool highlighted: flash || pane.highlightId === messageId
    readonly property bool edited: editedAt !== undefined && !isNaN(editedAt)

    implicitHeight: collapse.height

    Collapse {
        id: collapse
        width: row.width
        collapsed: row.removing

        Item {
            width: row.width
            height: body.y + body.height + 2

            Rectangle {
                anchors.fill: parent
                color: Theme.accent
                opacity: row.highlighted ? 0.14 : 0
                Behavior on opacity { NumberAnimation { duration: Motion.of(200) } }
            }
            Avatar {
                visible: !row.grouped
                x: 16
                y: 4
                size: 40
                user: ({ displayName: row.authorName, avatarColor: row.authorColor,
                         avatarId: row.avatarId })
                cutout: Theme.chat
            }
            Row {
                id: head
                visible: !row.grouped
                x: 72
                y: 2
                spacing: 8
                Text {
                    text: row.authorName
                    textFormat: Text.PlainText
                    color: Theme.textStrong
                    font.pixelSize: 15 * Theme.textScale
                    font.weight: Font.DemiBold
                }
                Text {
                    anchors.baseline: parent.children[0].baseline
                    text: row.createdAt ? ChatFormat.stamp(row.createdAt) : ""
                    textFormat: Text.PlainText
                    color: Theme.faint
                    font.pixelSize: 12 * Theme.textScale
                }
            }
            MessageText {
                id: body
                x: 72
                y: row.grouped ? 1 : head.y + head.height + 1
                width: row.width - x - 16
                content: row.content
                key: row.messageId
                guildId: row.pane.guildId
                trailingText: row.edited ? "(изменено)" : ""
                trailingTooltip: row.edited ? "Изменено " + ChatFormat.stamp(row.editedAt)
                                              + ". Нажмите, чтобы увидеть историю" : ""
            }
        }
    }

    // Newly arrived messages fade in while rising 10 into place.
    Component.onCompleted: reused()
    // Made, or handed another message by the list's pool.
    function reused() {
        entry.stop()
        collapse.opacity = 1
        collapse.y = 0
        if (pane.appearing(messageId))
            entry.start()
    }
    ParallelAnimation {
        id: entry
        NumberAnimation { target: collapse; property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
        NumberAnimation { target: collapse; property: "y"; from: 10; to: 0; duration: 220; easing.type: Easing.OutCubic }
    }
}
