import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Orvell
import Orvell.Base

// The message box under the history: the suggestion list, the reply bar, then the box with the
// attachments, the field and its buttons. The Composer object holds every rule; the field only
// reports its edits and keys and takes back the text a rule rewrote.
Item {
    id: root
    objectName: "composer"
    property var state
    required property var pane
    // The message went out (the view goes back to the present).
    signal sentMessage()

    readonly property ComposerState composer: ComposerState {
        state: root.state
        channelId: root.pane.channelId
        replyToId: root.pane.replyToId
        onFieldReplaced: (text, cursor) => {
            field.text = text
            field.cursorPosition = cursor
        }
        onNotice: text => Widgets.showSnack(root, text)
        onSent: {
            root.pane.replyToId = 0
            root.sentMessage()
        }
        onEditLast: {
            const id = root.pane.lastOwnEditable()
            if (id)
                root.pane.editingId = id
        }
        onCancelReply: root.pane.replyToId = 0
        // After this frame: the field may be about to take its new text.
        onFocusRequested: focusLater.restart()
    }
    readonly property bool hasAbove: suggestionList.visible || replyBar.visible
    readonly property var recorder: composer.recorder
    readonly property bool recording: recorder.busy
    readonly property bool phone: Phone.backOf(root) !== null

    implicitHeight: column.implicitHeight + 16
    Component.onDestruction: composer.flushDraft()

    function focusField() {
        field.forceActiveFocus()
    }
    function addPaths(paths) {
        composer.addPaths(paths)
    }

    Timer {
        id: focusLater
        interval: 0
        onTriggered: root.focusField()
    }

    Column {
        id: column
        x: 16
        width: parent.width - 32

        // Mention and emoji suggestions.
        Rectangle {
            id: suggestionList
            objectName: "suggestions"
            visible: root.composer.suggestions.count > 0
            width: parent.width
            height: visible ? Math.min(280, suggestionColumn.implicitHeight + 16) : 0
            color: Theme.sidebar
            radius: 8
            // Square where it meets what stands below.
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 8
                color: parent.color
            }
            Flickable {
                anchors.fill: parent
                anchors.margins: 8
                contentHeight: suggestionColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: suggestionColumn
                    width: parent.width
                    Text {
                        text: root.composer.suggestionsTitle
                        textFormat: Text.PlainText
                        color: Theme.muted
                        font.pixelSize: 11 * Theme.textScale
                        font.bold: true
                        font.letterSpacing: 0.4
                        leftPadding: 8
                        bottomPadding: 6
                    }
                    Repeater {
                        model: root.composer.suggestions
                        delegate: Rectangle {
                            id: suggestion
                            required property int index
                            required property string label
                            required property string secondary
                            required property double userId
                            required property string emoji
                            required property string emojiFileId
                            required property bool emojiAnimated
                            required property string avatarId
                            required property int avatarColor
                            objectName: "suggestion-" + index
                            width: suggestionColumn.width
                            height: 36
                            radius: 4
                            color: index === root.composer.selected || rowHover.hovered
                                   ? Theme.selected : "transparent"
                            Row {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 8
                                spacing: 10
                                Item {
                                    width: 28
                                    height: 28
                                    Avatar {
                                        visible: suggestion.userId !== 0
                                        anchors.centerIn: parent
                                        size: 24
                                        user: ({ displayName: suggestion.label,
                                                 avatarColor: suggestion.avatarColor,
                                                 avatarId: suggestion.avatarId })
                                    }
                                    CustomEmojiImage {
                                        visible: suggestion.emojiFileId !== ""
                                        anchors.centerIn: parent
                                        fileId: suggestion.emojiFileId
                                        animated: suggestion.emojiAnimated
                                        size: 22
                                    }
                                    EmojiText {
                                        visible: suggestion.emoji !== ""
                                        anchors.centerIn: parent
                                        text: suggestion.emoji
                                        size: 20
                                    }
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: suggestion.label
                                    textFormat: Text.PlainText
                                    color: Theme.textStrong
                                    font.pixelSize: 14.5 * Theme.textScale
                                }
                                Text {
                                    visible: suggestion.userId !== 0
                                    anchors.verticalCenter: parent.verticalCenter
                                    leftPadding: -2
                                    text: suggestion.secondary
                                    textFormat: Text.PlainText
                                    color: Theme.muted
                                    font.pixelSize: 14.5 * Theme.textScale
                                }
                            }
                            HoverHandler { id: rowHover }
                            TapHandler { onTapped: root.composer.applySuggestion(suggestion.index) }
                        }
                    }
                }
            }
        }

        // Whom this message answers.
        Rectangle {
            id: replyBar
            objectName: "replyBar"
            visible: root.pane.replyToId !== 0
            width: parent.width
            height: visible ? 36 : 0
            color: Theme.sidebar
            radius: suggestionList.visible ? 0 : 12
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 12
                color: parent.color
            }
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, cancelReply.x - 14 - 8)
                clip: true
                Text {
                    text: "Ответ пользователю "
                    textFormat: Text.PlainText
                    color: Theme.muted
                    font.pixelSize: 13.5 * Theme.textScale
                }
                Text {
                    objectName: "replyName"
                    text: root.composer.replyName
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: 13.5 * Theme.textScale
                    font.bold: true
                }
            }
            IconAction {
                id: cancelReply
                objectName: "cancelReply"
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                icon: "qrc:/assets/icons/close.svg"
                iconSize: 16
                padding: 4
                tooltip: "Отменить ответ (Esc)"
                onTapped: root.pane.replyToId = 0
            }
        }

        // The box.
        Item {
            id: box
            width: parent.width
            height: boxColumn.implicitHeight

            // A soft glow while the field has the focus.
            Rectangle {
                anchors.fill: parent
                anchors.margins: -3
                radius: 16
                color: "transparent"
                border.width: 3
                border.color: Qt.alpha(Theme.accent, 0.15)
                opacity: field.activeFocus ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Motion.of(180) } }
            }
            RoundedBox {
                anchors.fill: parent
                topRadius: root.hasAbove ? 0 : 8
                bottomRadius: 14
                color: Theme.input
                borderWidth: 1
                borderColor: field.activeFocus ? Qt.alpha(Theme.accent, 0.55)
                                               : Qt.alpha(Theme.divider, 0.8)
                Behavior on borderColor { ColorAnimation { duration: Motion.of(180) } }
            }

            Column {
                id: boxColumn
                width: parent.width

                AttachmentStrip {
                    width: parent.width
                    queue: root.composer.queue
                    compress: root.composer.compressPhotos
                    onCompressToggled: root.composer.compressPhotos = !root.composer.compressPhotos
                }

                // A recorded note on its way: the upload, then the service's processing.
                Item {
                    objectName: "noteUpload"
                    width: parent.width
                    height: visible ? 40 : 0
                    visible: root.composer.noteProgress >= 0
                    Text {
                        x: 16
                        y: 6
                        text: root.composer.noteProgress < 1 ? "Отправка записи…" : "Обработка…"
                        textFormat: Text.PlainText
                        color: Theme.muted
                        font.pixelSize: 13 * Theme.textScale
                    }
                    Rectangle {
                        x: 16
                        y: 28
                        width: parent.width - 32
                        height: 4
                        radius: 2
                        color: Qt.alpha(Theme.muted, 0.25)
                        clip: true
                        Rectangle {
                            id: noteBar
                            readonly property bool indeterminate: root.composer.noteProgress >= 1
                            width: indeterminate ? parent.width * 0.3
                                                 : parent.width * Math.max(0, root.composer.noteProgress)
                            height: parent.height
                            radius: 2
                            color: Theme.accent
                            NumberAnimation on x {
                                running: noteBar.indeterminate && noteBar.visible
                                from: -noteBar.width
                                to: noteBar.parent.width
                                duration: 1200
                                loops: Animation.Infinite
                            }
                        }
                    }
                }

                Item {
                    id: inputRow
                    width: parent.width
                    height: Math.max(44, scroller.height + 20)

                    IconAction {
                        id: plus
                        objectName: "composerPlus"
                        x: 8
                        y: 7
                        icon: "qrc:/assets/icons/plus.svg"
                        tooltip: "Файл или опрос"
                        visible: !root.recording
                        onTapped: plusMenu.open()
                    }
                    RecordingBar {
                        anchors.left: parent.left
                        anchors.leftMargin: 8
                        anchors.right: buttons.left
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.recording
                        recorder: root.recorder
                    }

                    Flickable {
                        id: scroller
                        anchors.left: plus.right
                        anchors.leftMargin: 6
                        anchors.right: buttons.left
                        anchors.rightMargin: 6
                        y: 10
                        height: Math.min(260, field.implicitHeight)
                        contentHeight: field.implicitHeight
                        contentWidth: width
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        // Hidden, not removed, while a note records: the field keeps the focus,
                        // so Escape and Enter still reach the recorder.
                        opacity: root.recording ? 0 : 1
                        // Keeps the caret in sight while typing past the height.
                        function follow(rect) {
                            if (rect.y < contentY)
                                contentY = rect.y
                            else if (rect.y + rect.height > contentY + height)
                                contentY = rect.y + rect.height - height
                        }

                        TextEdit {
                            id: field
                            objectName: "composerField"
                            width: scroller.width
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            color: Theme.text
                            selectionColor: Qt.alpha(Theme.accent, 0.4)
                            selectedTextColor: Theme.textStrong
                            font.pixelSize: 15 * Theme.textScale
                            topPadding: 2
                            bottomPadding: 2
                            persistentSelection: false
                            onCursorRectangleChanged: scroller.follow(cursorRectangle)
                            onTextChanged: root.composer.edited(text, cursorPosition,
                                                                selectionStart, selectionEnd)
                            onCursorPositionChanged: root.composer.caretMoved(
                                                         cursorPosition, selectionStart,
                                                         selectionEnd)
                            onSelectionStartChanged: root.composer.caretMoved(
                                                         cursorPosition, selectionStart,
                                                         selectionEnd)
                            onSelectionEndChanged: root.composer.caretMoved(
                                                       cursorPosition, selectionStart,
                                                       selectionEnd)
                            Keys.onPressed: event => {
                                if (root.composer.key(event.key, event.modifiers,
                                                      event.isAutoRepeat))
                                    event.accepted = true
                            }

                            Text {
                                visible: field.text === "" && !field.preeditText
                                width: parent.width
                                topPadding: field.topPadding
                                text: root.composer.placeholder
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.faint
                                font: field.font
                            }
                        }
                    }

                    Row {
                        id: buttons
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        y: 7
                        spacing: 2

                        // The slow-mode chip.
                        Item {
                            objectName: "slowmodeChip"
                            visible: root.composer.slowmodeShown && !root.recording
                            width: chipRow.implicitWidth + 8
                            height: 34
                            Row {
                                id: chipRow
                                anchors.centerIn: parent
                                spacing: 4
                                readonly property bool waiting: root.composer.slowmodeCountdown !== ""
                                SvgIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 18
                                    height: 18
                                    source: "qrc:/assets/icons/timer.svg"
                                    color: chipRow.waiting ? Theme.yellow : Theme.muted
                                }
                                Text {
                                    objectName: "slowmodeCountdown"
                                    visible: chipRow.waiting
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: root.composer.slowmodeCountdown
                                    textFormat: Text.PlainText
                                    color: Theme.yellow
                                    font.pixelSize: 13 * Theme.textScale
                                }
                            }
                            HoverHandler { id: chipHover }
                            AppToolTip {
                                visible: chipHover.hovered
                                text: root.composer.slowmodeTip
                            }
                        }
                        IconAction {
                            id: stickerButton
                            objectName: "composerStickers"
                            visible: !root.recording
                            icon: "qrc:/assets/icons/sticker.svg"
                            tooltip: "Стикеры"
                            onTapped: {
                                const composer = root.composer
                                Pickers.showStickerPicker(root, stickerButton.mapToItem(null, stickerButton.width, 0),
                                                          root.state).then(sticker => {
                                    if (sticker !== undefined)
                                        composer.sendSticker(sticker.id)
                                    root.focusField()
                                })
                            }
                        }
                        IconAction {
                            id: emojiButton
                            objectName: "composerEmoji"
                            visible: !root.recording
                            icon: "qrc:/assets/icons/mood.svg"
                            tooltip: "Эмодзи"
                            onTapped: {
                                const composer = root.composer
                                Pickers.showEmojiPicker(root, emojiButton.mapToItem(null, emojiButton.width, 0),
                                                        root.state, root.pane.guildId).then(emoji => {
                                    if (emoji !== undefined && emoji !== "")
                                        composer.insertPicked(emoji)
                                    root.focusField()
                                })
                            }
                        }
                        // On the phone, with something to send, sending takes the recorder's
                        // place; a recording keeps its button so the hold is not cut off.
                        RecordButton {
                            visible: !root.phone || root.recording
                                     || (field.text.trim() === ""
                                         && root.composer.queue.count === 0)
                            recorder: root.recorder
                        }
                        IconAction {
                            objectName: "composerSend"
                            visible: root.phone && !root.recording
                                     && (field.text.trim() !== "" || root.composer.queue.count > 0)
                            icon: "qrc:/assets/icons/send.svg"
                            iconColor: Theme.accent
                            tooltip: "Отправить"
                            onTapped: root.composer.send()
                        }
                    }
                }
            }
        }
    }

    // The camera above the composer while a video note records.
    Loader {
        active: root.recording && root.recorder.modeName === "video"
        visible: active
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.top
        anchors.bottomMargin: 12
        z: 10
        sourceComponent: VideoNotePreview { recorder: root.recorder }
    }

    PlusMenu {
        id: plusMenu
        anchor: plus
        onChosen: choice => {
            if (choice === "file")
                fileDialog.open()
            else if (choice === "poll")
                Polls.showCreatePollDialog(root, root.state, root.pane.channelId)
            root.focusField()
        }
    }

    FileDialog {
        id: fileDialog
        title: "Загрузить файл"
        fileMode: FileDialog.OpenFiles
        onAccepted: root.composer.addUrls(selectedFiles)
    }
}
