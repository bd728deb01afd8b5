import QtQuick
import Orvell
import Orvell.Base

// The conversation pane of one channel: the history from the bottom up with its dividers, the
// new-messages bar, the jump to the present, the typing line and the composer, and files
// dropped onto it. ChatPane keeps the state; this scrolls and draws.
Item {
    id: view
    objectName: "chatView"
    property var state
    property double channelId: 0

    readonly property ChatPane pane: ChatPane {
        state: view.state
        channelId: view.channelId
        onScrollToMessage: id => list.scrollTo(id)
        onNotice: text => Widgets.showSnack(view, text)
    }

    // The message area, the typing line, the composer.
    Item {
        id: area
        width: parent.width
        anchors.top: parent.top
        anchors.bottom: typing.top

        CenteredMessage {
            objectName: "historyError"
            anchors.fill: parent
            visible: !view.pane.loaded && view.pane.error !== ""
            icon: "qrc:/assets/icons/cloud_off.svg"
            title: "Не удалось загрузить сообщения"
            subtitle: view.pane.error
            AppButton {
                text: "Повторить"
                onClicked: view.pane.loadOlder()
            }
        }
        HistorySkeleton {
            anchors.fill: parent
            visible: !view.pane.loaded && view.pane.error === ""
        }

        ListView {
            id: list
            objectName: "messageList"
            anchors.fill: parent
            visible: view.pane.loaded
            model: view.pane.rows
            verticalLayoutDirection: ListView.BottomToTop
            bottomMargin: 16
            cacheBuffer: 800
            // Rows are kept in a pool and handed the next row's data: making a row is the
            // largest part of a scrolled frame.
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            // From the newest end, and to the oldest.
            readonly property real offset: originY + contentHeight + bottomMargin - height - contentY
            readonly property real toTop: contentY - originY

            delegate: Loader {
                id: slot
                required property int index
                required property string kind
                required property var model
                width: ListView.view.width
                sourceComponent: kind === "day" ? dayRow : kind === "new" ? newRow : messageRow
                // A hovered tile's action bar stands over the row above it.
                z: item && item.hovered ? 1 : 0
                ListView.onReused: {
                    if (item && item.reused)
                        item.reused()
                }

                Component {
                    id: messageRow
                    // A row handed from the pool may still hold another kind's data for
                    // a moment, hence the fallbacks.
                    MessageTile {
                        width: slot.width
                        pane: view.pane
                        messageId: slot.model.messageId || 0
                        grouped: slot.model.grouped === true
                        authorId: slot.model.authorId || 0
                        authorName: slot.model.authorName || ""
                        authorColor: slot.model.authorColor || 0
                        avatarId: slot.model.avatarId || ""
                        content: slot.model.content || ""
                        createdAt: slot.model.createdAt
                        editedAt: slot.model.editedAt
                        pinned: slot.model.pinned === true
                        removing: slot.model.removing === true
                        flash: slot.model.flash === true
                        mine: slot.model.mine === true
                        mentionsMe: slot.model.mentionsMe === true
                        nameColor: slot.model.nameColor
                        actions: slot.model.actions || []
                        reply: slot.model.reply || ({})
                        reactions: slot.model.reactions || []
                        embeds: slot.model.embeds || []
                        sticker: slot.model.sticker || ({})
                        attachments: slot.model.attachments || []
                        poll: slot.model.poll || ({})
                        forwarded: slot.model.forwarded || ({})
                        hasThread: slot.model.hasThread === true
                    }
                }
                Component {
                    id: dayRow
                    DayDivider {
                        width: slot.width
                        day: slot.model.day
                    }
                }
                Component {
                    id: newRow
                    NewDivider {
                        width: slot.width
                        pane: view.pane
                    }
                }
            }

            // Above the oldest row: the intro once the whole history is here; otherwise
            // the page being fetched, or the failed one to fetch again.
            footer: Item {
                width: list.width
                height: view.pane.complete ? (view.pane.thread ? threadIntro.implicitHeight
                                                               : intro.implicitHeight) : 64
                ChannelIntro {
                    id: intro
                    width: parent.width
                    visible: view.pane.complete && !view.pane.thread
                    pane: view.pane
                }
                // The intro has a `view` of its own, so the pane is reached through the holder.
                readonly property var chatPane: view.pane
                ThreadIntro {
                    id: threadIntro
                    width: parent.width
                    visible: parent.chatPane.complete && parent.chatPane.thread
                    appState: parent.chatPane.thread ? parent.chatPane.state : null
                    threadId: parent.chatPane.thread ? parent.chatPane.channelId : 0
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: !view.pane.complete && view.pane.loading
                    size: 22
                    lineWidth: 2
                    color: Theme.accent
                }
                Text {
                    objectName: "olderPageRetry"
                    anchors.centerIn: parent
                    visible: !view.pane.complete && !view.pane.loading && view.pane.error !== ""
                    text: "Ошибка загрузки — повторить"
                    textFormat: Text.PlainText
                    color: Theme.link
                    font.pixelSize: 14 * Theme.textScale
                    TapHandler { onTapped: view.pane.loadOlder() }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }

            onContentYChanged: follow()
            onContentHeightChanged: follow()
            function follow() {
                if (!visible)
                    return
                if (toTop < 400 && view.pane.hasMore && !view.pane.loading)
                    view.pane.loadOlder()
                view.pane.awayFromPresent = offset > 800
            }

            NumberAnimation {
                id: glide
                target: list
                property: "contentY"
                easing.type: Easing.OutCubic
                onFinished: list.settle()
            }
            property var settle: () => {}

            // The newest row at the bottom, below it the list's margin.
            function settleAtPresent() {
                positionViewAtBeginning()
                contentY = originY + contentHeight + bottomMargin - height
            }
            // To the newest end: from far away first near it, then a short glide.
            function toPresent() {
                view.pane.jumpedToPresent()
                const bottom = contentY + offset
                if (offset > 4000)
                    contentY = bottom - 1200
                glide.stop()
                glide.from = contentY
                glide.to = bottom
                glide.duration = Motion.of(300)
                settle = () => list.settleAtPresent()
                glide.start()
            }
            // Centres a loaded message's row, then highlights it.
            function scrollTo(id) {
                const row = view.pane.rows.rowOfMessage(id)
                if (row < 0)
                    return
                const from = contentY
                positionViewAtIndex(row, ListView.Center)
                const to = contentY
                contentY = from
                glide.stop()
                glide.from = from
                glide.to = to
                glide.duration = Motion.of(250)
                settle = () => {
                    list.positionViewAtIndex(row, ListView.Center)
                    view.pane.highlight(id)
                }
                glide.start()
            }
        }

        NewMessagesBar {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            pane: view.pane
        }
        JumpToPresent {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 20
            anchors.bottomMargin: 12
            pane: view.pane
            onTapped: list.toPresent()
        }
    }

    TypingLine {
        id: typing
        width: parent.width
        anchors.bottom: composer.top
        text: view.pane.typingText
    }

    Composer {
        id: composer
        anchors.bottom: parent.bottom
        width: parent.width
        height: implicitHeight
        state: view.state
        pane: view.pane
        onSentMessage: list.toPresent()
    }

    DropOverlay {
        anchors.fill: parent
        text: view.pane.dropText
        onFilesDropped: paths => composer.addPaths(paths)
    }
}
