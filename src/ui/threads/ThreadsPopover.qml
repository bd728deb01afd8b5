import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The threads of a text channel, most recently active first, under the header's button; it
// follows the store while open. A row opens its thread; "Создать" starts a new one.
Popup {
    id: popover
    objectName: "threadsPopover"
    property var appState: null
    property real channelId: 0
    // The button's bottom-right corner, in window coordinates.
    property point anchor
    // What the create dialog opens over once the popover is gone.
    property Item context: null

    readonly property real screenWidth: parent ? parent.width : 0
    readonly property real screenHeight: parent ? parent.height : 0

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 0
    width: Math.min(400, screenWidth - 16)
    x: HomeLayout.fitPos(anchor.x - width, width, screenWidth)
    y: anchor.y + 6

    // A transparent barrier: a click outside closes it.
    Overlay.modal: Item { objectName: "threads" }
    background: Item {
        Elevation { anchors.fill: parent; radius: Theme.menuRadius; depth: 12 }
        Rectangle { anchors.fill: parent; radius: Theme.menuRadius; color: Theme.panel }
    }

    ThreadListModel {
        id: threadList
        appState: popover.appState
        channelId: popover.channelId
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.leftMargin: 16
            spacing: 8

            SvgIcon {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                source: "qrc:/assets/icons/forum.svg"
                color: Theme.muted
            }
            Text {
                Layout.fillWidth: true
                text: "Ветки"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textStrong
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.Bold
            }
            HoverBox {
                id: create
                objectName: "threadsCreate"
                tappable: true
                radius: 6
                padding: 6
                Row {
                    spacing: 4
                    SvgIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        source: "qrc:/assets/icons/plus.svg"
                        color: Theme.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Создать"
                        textFormat: Text.PlainText
                        color: Theme.accent
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                }
                onTapped: {
                    const context = popover.context ? popover.context : popover.parent
                    const appState = popover.appState
                    const channelId = popover.channelId
                    popover.close()
                    Threads.showCreateThreadDialog(context, appState, channelId, 0)
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
        }
        Text {
            objectName: "threadsEmpty"
            visible: threadList.count === 0
            Layout.fillWidth: true
            Layout.margins: 24
            text: "В этом канале пока нет веток. Наведите на сообщение и нажмите «Создать ветку», чтобы обсудить его отдельно."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.muted
            font.pixelSize: 14 * Theme.textScale
        }
        ListView {
            id: list
            visible: threadList.count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? Math.min(contentHeight + topMargin + bottomMargin,
                                                       popover.screenHeight * 0.6) : 0
            topMargin: 6
            bottomMargin: 6
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: threadList
            delegate: HoverBox {
                id: rowBox
                required property real threadId
                required property string name
                required property bool unread
                required property int mentionCount
                required property string detail
                objectName: "threadRow-" + name
                x: 6
                width: list.width - 12
                height: 54
                radius: 6
                tappable: true

                ColumnLayout {
                    x: 10
                    width: rowBox.width - 20 - (badge.visible ? badge.width + 10 : 0)
                    height: rowBox.height
                    spacing: 2
                    Item { Layout.fillHeight: true }
                    Text {
                        Layout.fillWidth: true
                        text: rowBox.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textStrong
                        font.pixelSize: 15 * Theme.textScale
                        font.weight: rowBox.unread ? Font.Bold : Font.Medium
                    }
                    Text {
                        Layout.fillWidth: true
                        text: rowBox.detail
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.muted
                        font.pixelSize: 12.5 * Theme.textScale
                    }
                    Item { Layout.fillHeight: true }
                }
                CountBadge {
                    id: badge
                    visible: rowBox.mentionCount > 0
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    count: rowBox.mentionCount
                    cutout: Theme.panel
                }
                onTapped: {
                    const id = rowBox.threadId
                    popover.close()
                    threadList.select(id)
                }
            }
        }
    }

    // Fixed durations.
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }
}
