import QtQuick
import Orvell
import Orvell.Base

// The reaction chips under a message, wrapped, with an add button after them. A chip toggles
// its reaction; mine are tinted; a changed count slides in and the chip pops.
Flow {
    id: row
    objectName: "reactions"
    required property var pane
    required property double messageId
    topPadding: 6
    spacing: 4
    // The add button was pressed: the picker opens at this item's bottom-right corner.
    signal addRequested(Item item)

    ReactionListModel {
        id: chips
        pane: row.pane
        messageId: row.messageId
    }

    Repeater {
        model: chips
        Pop {
            id: chip
            required property string emoji
            required property int count
            required property bool mine
            required property string tooltip
            objectName: "reaction-" + emoji
            key: emoji + count

            Rectangle {
                width: content.width + 16
                height: 28
                radius: 8
                color: chip.mine ? Theme.reactionMine : Theme.sidebar
                border.width: 1
                border.color: chip.mine ? Theme.accent : "transparent"
                Behavior on color { ColorAnimation { duration: Motion.of(120) } }
                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 6
                    EmojiText { anchors.verticalCenter: parent.verticalCenter; text: chip.emoji; size: 16 }
                    Item {
                        anchors.verticalCenter: parent.verticalCenter
                        width: countText.implicitWidth
                        height: countText.implicitHeight
                        clip: true
                        Text {
                            id: countText
                            text: chip.count
                            textFormat: Text.PlainText
                            color: chip.mine ? Theme.mentionText : Theme.muted
                            font.pixelSize: 13 * Theme.textScale
                            font.weight: Font.DemiBold
                            onTextChanged: slide.restart()
                            ParallelAnimation {
                                id: slide
                                NumberAnimation { target: countText; property: "y"; from: -0.6 * countText.height; to: 0; duration: Motion.of(160); easing.type: Easing.OutCubic }
                                NumberAnimation { target: countText; property: "opacity"; from: 0; to: 1; duration: Motion.of(160) }
                            }
                        }
                    }
                }
                HoverHandler { id: chipHover; cursorShape: Qt.PointingHandCursor }
                AppToolTip { visible: chipHover.hovered; text: chip.tooltip }
                TapHandler { onTapped: row.pane.toggleReaction(row.messageId, chip.emoji) }
            }
        }
    }

    Rectangle {
        id: add
        objectName: "addReaction"
        width: 36
        height: 28
        radius: 8
        color: Theme.sidebar
        SvgIcon {
            anchors.centerIn: parent
            width: 18
            height: 18
            source: "qrc:/assets/icons/add_reaction.svg"
            color: addHover.hovered ? Theme.textStrong : Theme.muted
        }
        HoverHandler { id: addHover; cursorShape: Qt.PointingHandCursor }
        AppToolTip { visible: addHover.hovered; text: "Добавить реакцию" }
        TapHandler { onTapped: row.addRequested(add) }
    }
}
