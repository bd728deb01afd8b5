import QtQuick
import Orvell
import Orvell.Base

// The bar over a hovered message: quick reactions, then the actions its rows allow.
Rectangle {
    id: bar
    objectName: "actionBar"
    required property Item tile
    readonly property var quick: ["👍", "😂", "❤️"]

    width: row.width + 8
    height: 34
    radius: 6
    color: Theme.chat
    border.color: Theme.rail
    border.width: 1
    z: 2

    Elevation { anchors.fill: parent; radius: 6; depth: 6; strength: 0.18; z: -1 }

    Row {
        id: row
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Repeater {
            model: bar.tile.actions
            Item {
                id: entry
                required property string modelData
                required property int index
                readonly property bool reaction: modelData === "react"
                readonly property string emoji: reaction ? bar.quick[index] : ""
                objectName: "action-" + modelData + (reaction ? "-" + index : "")
                width: 28
                height: 28
                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: Theme.hover
                    visible: entryHover.hovered
                }
                EmojiText {
                    visible: entry.reaction
                    anchors.centerIn: parent
                    text: entry.emoji
                    size: 16
                }
                SvgIcon {
                    visible: !entry.reaction
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    source: {
                        switch (entry.modelData) {
                        case "addReaction": return "qrc:/assets/icons/add_reaction.svg"
                        case "reply": return "qrc:/assets/icons/reply.svg"
                        case "thread": return "qrc:/assets/icons/forum.svg"
                        case "forward": return "qrc:/assets/icons/forward.svg"
                        case "pin": case "unpin": return "qrc:/assets/icons/pin.svg"
                        case "edit": return "qrc:/assets/icons/edit.svg"
                        case "delete": return "qrc:/assets/icons/delete.svg"
                        }
                        return ""
                    }
                    color: entry.modelData === "delete" ? Theme.red
                         : entry.modelData === "unpin" ? Theme.accent
                         : entryHover.hovered ? Theme.textStrong : Theme.muted
                }
                HoverHandler { id: entryHover; cursorShape: Qt.PointingHandCursor }
                AppToolTip {
                    visible: entryHover.hovered
                    text: ChatFormat.actionLabel(entry.modelData, entry.emoji)
                }
                // A mouse area, not a tap handler: the tap's point carries no modifiers, and
                // Shift decides how "Удалить" goes.
                MouseArea {
                    anchors.fill: parent
                    onClicked: mouse => bar.run(entry.modelData, entry.emoji,
                                                (mouse.modifiers & Qt.ShiftModifier) !== 0)
                }
            }
        }
    }

    function run(action, emoji, shift) {
        const pane = tile.pane
        switch (action) {
        case "react":
            pane.toggleReaction(tile.messageId, emoji)
            break
        case "addReaction":
            tile.react(entryOf(action))
            break
        case "reply":
            pane.replyToId = tile.messageId
            break
        case "thread":
            Threads.showCreateThreadDialog(tile, pane.state, pane.channelId, tile.messageId)
            break
        case "forward":
            Lookup.showForwardDialog(tile, pane.state, pane.channelId, tile.messageId)
            break
        case "pin":
            pane.setPinned(tile.messageId, true)
            break
        case "unpin":
            pane.setPinned(tile.messageId, false)
            break
        case "edit":
            pane.editingId = tile.messageId
            break
        case "delete":
            if (shift)
                pane.deleteMessage(tile.messageId)
            else
                confirmDelete()
            break
        }
    }

    function entryOf(action) {
        for (let i = 0; i < row.children.length; ++i) {
            if (row.children[i].objectName === "action-" + action)
                return row.children[i]
        }
        return bar
    }

    function confirmDelete() {
        const pane = tile.pane
        const id = tile.messageId
        Widgets.showAppDialog(deleteDialog, tile).then(confirmed => {
            if (confirmed === true)
                pane.deleteMessage(id)
        })
    }

    Component {
        id: deleteDialog
        AppDialog {
            id: dialog
            objectName: "deleteMessageDialog"
            title: "Удалить сообщение"
            Text {
                width: parent.width
                text: "Вы точно хотите удалить это сообщение?\n\nПодсказка: Shift + клик удаляет без подтверждения."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: 14 * Theme.textScale
            }
            actions: [
                AppButton { objectName: "deleteCancel"; text: "Отмена"; flat: true; onClicked: dialog.done(false) },
                AppButton { objectName: "deleteConfirm"; text: "Удалить"; danger: true; onClicked: dialog.done(true) }
            ]
        }
    }
}
