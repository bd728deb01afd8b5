import QtQuick
import Orvell
import Orvell.Base

// One message in the list: the reply line, then the author line with avatar and stamp (or, when
// grouped, a gutter with the time on hover), then the body: the text or the edit box, the
// sticker, link previews and reactions. Hovering shows the action bar. What follows from rules
// (actions, colours, previews) comes computed from the rows.
Item {
    id: tile
    objectName: "messageTile"
    required property var pane
    required property double messageId
    required property bool grouped
    required property double authorId
    required property string authorName
    required property int authorColor
    required property string avatarId
    required property string content
    required property var createdAt
    required property var editedAt
    required property bool pinned
    required property bool removing
    required property bool flash
    required property bool mine
    required property bool mentionsMe
    required property var nameColor
    required property var actions
    required property var reply
    required property var reactions
    required property var embeds
    required property var sticker
    required property var attachments
    required property var poll
    required property var forwarded
    required property bool hasThread

    // On the phone a long press opens the bar and a tap closes it.
    property bool touchOpen: false
    readonly property bool hovered: hover.hovered || touchOpen
    property bool pickerOpen: false
    readonly property bool editing: pane.editingId === messageId
    readonly property bool highlighted: flash || pane.highlightId === messageId
    readonly property bool edited: editedAt !== undefined && !isNaN(editedAt)

    implicitHeight: collapse.height

    HoverHandler { id: hover }
    TapHandler {
        enabled: Phone.backOf(tile) !== null
        onLongPressed: tile.touchOpen = !tile.touchOpen
        onTapped: if (tile.touchOpen) tile.touchOpen = false
    }

    Collapse {
        id: collapse
        width: tile.width
        collapsed: tile.removing

        Item {
            width: tile.width
            height: column.y + column.height + 2

            Rectangle {
                anchors.fill: parent
                color: tile.highlighted ? "#335865F2"
                     : (tile.hovered || tile.editing || tile.pickerOpen)
                       ? (tile.mentionsMe ? Theme.mentionBgHover : Theme.messageHover)
                       : (tile.mentionsMe ? Theme.mentionBg : "transparent")
                Behavior on color { ColorAnimation { duration: Motion.of(200) } }
            }
            Rectangle {
                width: 2
                height: parent.height
                color: Theme.yellow
                visible: tile.mentionsMe
            }

            Column {
                id: column
                x: 14
                y: tile.grouped ? 2 : 14
                width: tile.width - 14 - 48

                ReplyLine {
                    visible: tile.reply && tile.reply.id !== undefined
                    width: parent.width
                    pane: tile.pane
                    reply: tile.reply
                }
                Item {
                    width: parent.width
                    height: Math.max(tile.grouped ? 0 : 40, body.y + body.height)

                    Avatar {
                        objectName: "tileAvatar"
                        visible: !tile.grouped
                        size: 40
                        user: ({ displayName: tile.authorName, avatarColor: tile.authorColor,
                                 avatarId: tile.avatarId })
                        cutout: Theme.chat
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: tile.openProfile(parent)
                        }
                    }
                    Text {
                        // The compact form's time, on hover.
                        visible: tile.grouped && tile.hovered
                        width: 48
                        y: 4
                        horizontalAlignment: Text.AlignRight
                        text: tile.createdAt ? ChatFormat.time(tile.createdAt) : ""
                        textFormat: Text.PlainText
                        color: Theme.faint
                        font.pixelSize: 11 * Theme.textScale
                    }
                    Row {
                        id: head
                        visible: !tile.grouped
                        x: 56
                        spacing: 8
                        Text {
                            id: name
                            width: Math.min(implicitWidth, column.width - 56 - stamp.width - 40)
                            text: tile.authorName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: tile.nameColor !== undefined ? tile.nameColor : Theme.textStrong
                            font.pixelSize: 15.5 * Theme.textScale
                            font.weight: Font.DemiBold
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: tile.openProfile(name)
                            }
                        }
                        Text {
                            id: stamp
                            anchors.baseline: name.baseline
                            text: tile.createdAt ? ChatFormat.stamp(tile.createdAt) : ""
                            textFormat: Text.PlainText
                            color: Theme.faint
                            font.pixelSize: 12 * Theme.textScale
                        }
                        SvgIcon {
                            anchors.verticalCenter: stamp.verticalCenter
                            visible: tile.pinned
                            width: 13
                            height: 13
                            source: "qrc:/assets/icons/pin.svg"
                            color: Theme.faint
                            HoverHandler { id: pinHover }
                            AppToolTip { visible: pinHover.hovered; text: "Закреплено" }
                        }
                    }
                    Column {
                        id: body
                        x: 56
                        y: tile.grouped ? 0 : head.height + 2
                        width: parent.width - 56

                        Loader {
                            active: tile.editing
                            // An unloaded loader keeps the last box's height.
                            visible: active
                            width: parent.width
                            sourceComponent: EditBox {
                                width: body.width
                                pane: tile.pane
                                messageId: tile.messageId
                            }
                        }
                        MessageText {
                            visible: !tile.editing && tile.content !== ""
                            width: parent.width
                            content: tile.content
                            key: tile.messageId
                            guildId: tile.pane.guildId
                            trailingText: tile.edited ? "(изменено)" : ""
                            trailingTooltip: tile.edited
                                ? "Изменено " + ChatFormat.stamp(tile.editedAt)
                                  + ". Нажмите, чтобы увидеть историю" : ""
                            onTrailingActivated: tile.showEditHistory()
                        }
                        Loader {
                            active: tile.forwarded.messageId !== undefined
                            visible: active
                            width: parent.width
                            sourceComponent: ForwardedView {
                                width: body.width
                                appState: tile.pane.state
                                forwarded: tile.forwarded
                            }
                        }
                        Item {
                            visible: tile.sticker && tile.sticker.fileId !== undefined
                            width: 160
                            height: visible ? 164 : 0
                            CustomEmojiImage {
                                y: 4
                                size: 160
                                fileId: tile.sticker && tile.sticker.fileId ? tile.sticker.fileId : ""
                                animated: tile.sticker ? tile.sticker.animated === true : false
                                name: tile.sticker && tile.sticker.name ? tile.sticker.name : ""
                            }
                        }
                        Loader {
                            active: tile.poll.question !== undefined
                            visible: active
                            width: parent.width
                            sourceComponent: PollCard {
                                appState: tile.pane.state
                                channelId: tile.pane.channelId
                                messageId: tile.messageId
                                authorId: tile.authorId
                                poll: tile.poll
                            }
                        }
                        MessageAttachments {
                            visible: tile.attachments.length > 0
                            width: parent.width
                            attachments: tile.attachments
                            state: tile.pane.state
                        }
                        Repeater {
                            model: tile.embeds
                            EmbedView {
                                required property var modelData
                                embed: modelData
                                width: Math.min(440, body.width)
                            }
                        }
                        Reactions {
                            visible: tile.reactions.length > 0
                            width: parent.width
                            pane: tile.pane
                            messageId: tile.messageId
                            onAddRequested: item => tile.react(item)
                        }
                        Loader {
                            active: tile.hasThread
                            visible: active
                            width: parent.width
                            sourceComponent: ThreadChip {
                                width: body.width
                                appState: tile.pane.state
                                channelId: tile.pane.channelId
                                messageId: tile.messageId
                            }
                        }
                    }
                }
            }

            ActionBar {
                visible: (tile.hovered || tile.pickerOpen) && !tile.editing
                anchors.right: parent.right
                anchors.rightMargin: 16
                y: tile.grouped ? -16 : -6
                tile: tile
            }
        }
    }

    // Newly arrived messages fade in while rising 10 into place.
    Component.onCompleted: reused()
    // Made, or handed another message by the list's pool.
    // The author's card, beside the avatar or name that was clicked.
    function openProfile(item) {
        Profiles.showProfileFrom(item, tile.pane.state, null, null, tile.authorId, tile.pane.guildId)
    }

    // The emoji picker at the item's bottom-right corner; the chosen emoji toggles its reaction.
    function react(item) {
        const pane = tile.pane
        const id = tile.messageId
        tile.pickerOpen = true
        Pickers.showEmojiPicker(tile, item.mapToItem(null, item.width, item.height), pane.state,
                                pane.guildId).then(emoji => {
            // The tile may have been pooled for another message meanwhile.
            if (tile.messageId === id)
                tile.pickerOpen = false
            if (emoji !== undefined && emoji !== "")
                pane.toggleReaction(id, emoji)
        })
    }

    function showEditHistory() {
        Widgets.showAppDialog(editHistory, tile, undefined, {
            appState: tile.pane.state, channelId: tile.pane.channelId, messageId: tile.messageId })
    }
    Component {
        id: editHistory
        EditHistory {}
    }

    function reused() {
        entry.stop()
        collapse.opacity = 1
        collapse.y = 0
        pickerOpen = false
        touchOpen = false
        if (pane.appearing(messageId))
            entry.start()
    }
    ParallelAnimation {
        id: entry
        NumberAnimation { target: collapse; property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
        NumberAnimation { target: collapse; property: "y"; from: 10; to: 0; duration: 220; easing.type: Easing.OutCubic }
    }
}
