import QtQuick
import Orvell
import Orvell.Base

// A channel or thread row of the channel list. Managers can drag channels and drop channels
// onto them; the sidebar decides what a drop means.
Item {
    id: tile
    property real itemId: 0
    property string name: ""
    property bool voice: false
    property bool thread: false
    property bool active: false
    property bool unread: false
    property bool muted: false
    property int mentions: 0
    property bool manage: false
    // The sidebar's drag card; null: no dragging.
    property Item dragCard: null
    // Whether a dragged item may be dropped here (asked of the sidebar).
    property var acceptsDrop: null

    signal tapped()
    signal menuRequested(real x, real y)
    signal dropped(var source)

    readonly property bool hovered: box.hovered
    readonly property bool dragged: dragCard !== null && dragCard.active && !dragCard.category
                                    && dragCard.itemId === itemId
    objectName: (thread ? "threadTile-" : "channelTile-") + name
    implicitHeight: (thread ? 32 : 36) + 2
    opacity: dragged ? 0.4 : 1

    HoverBox {
        id: box
        x: tile.thread ? 18 : 0
        width: parent.width - x
        height: parent.height - 2
        radius: 10
        hoverColor: tile.active ? "transparent" : Theme.hover

        // The open channel: a tinted gradient with a faint accent border.
        Rectangle {
            parent: box
            z: -1
            anchors.fill: parent
            visible: tile.active && !tile.thread
            radius: 10
            border.width: 1
            border.color: Qt.alpha(Theme.accent, box.hovered ? 0.34 : 0.22)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.selected }
                GradientStop { position: 1; color: Qt.alpha(Theme.accent, box.hovered ? 0.22 : 0.14) }
            }
        }
        Rectangle {
            parent: box
            z: -1
            anchors.fill: parent
            visible: tile.active && tile.thread
            radius: 10
            color: Theme.selected
        }
    }

    // The unread marker sits at the list's edge, 8 left of the tile.
    Item {
        visible: tile.unread
        x: -8
        y: 12
        width: 4
        height: 8
        clip: true
        Rectangle {
            x: -4
            width: 8
            height: 8
            radius: 4
            color: "white"
        }
    }

    Row {
        id: line
        x: box.x + 8
        anchors.verticalCenter: box.verticalCenter
        width: box.width - 16
        spacing: 6

        SvgIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: tile.thread ? 16 : 20
            height: width
            source: tile.thread ? "qrc:/assets/icons/thread.svg"
                  : tile.voice ? "qrc:/assets/icons/volume.svg" : "qrc:/assets/icons/hash.svg"
            color: Theme.faint
        }
        HoverNudge {
            anchors.verticalCenter: parent.verticalCenter
            active: box.hovered && !tile.active
            width: line.width - x - trailing.width - 6
            height: label.implicitHeight
            Text {
                id: label
                objectName: "channelName"
                width: parent.width
                text: tile.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: tile.active || tile.unread || box.hovered ? Theme.textStrong
                     : tile.muted ? Theme.faint : Theme.muted
                font.pixelSize: (tile.thread ? 14 : 15) * Theme.textScale
                font.weight: tile.active || tile.unread ? Font.DemiBold : Font.Medium
            }
        }
    }
    Row {
        id: trailing
        z: 2
        anchors.right: box.right
        anchors.rightMargin: 8
        anchors.verticalCenter: box.verticalCenter
        spacing: 6
        SvgIcon {
            visible: tile.muted && !box.hovered && !tile.thread
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            source: "qrc:/assets/icons/bell_off.svg"
            color: Theme.faint
        }
        CountBadge {
            visible: tile.mentions > 0
            anchors.verticalCenter: parent.verticalCenter
            count: tile.mentions
            cutout: Theme.sidebar
        }
        IconAction {
            objectName: "channelSettings"
            visible: tile.manage && !tile.thread && (box.hovered || tile.active)
            anchors.verticalCenter: parent.verticalCenter
            icon: "qrc:/assets/icons/settings.svg"
            iconSize: 15
            padding: 2
            tooltip: "Настройки канала"
            onTapped: {
                const at = mapToItem(tile, width / 2, height)
                tile.menuRequested(at.x, at.y)
            }
        }
    }

    // Clicks, the menu and the drag; the cog above keeps its own clicks.
    MouseArea {
        id: area
        anchors.fill: box
        z: 1
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        drag.target: tile.dragCard && tile.manage && !tile.thread ? tile.dragCard : null
        drag.threshold: 6
        onPressed: function(mouse) {
            if (mouse.button === Qt.LeftButton && drag.target)
                tile.dragCard.prepare(tile, mouse.x + box.x, mouse.y, false, tile.itemId,
                                      tile.voice, tile.name)
        }
        drag.onActiveChanged: {
            if (drag.active)
                tile.dragCard.begin()
        }
        onReleased: {
            if (tile.dragCard && tile.dragCard.active)
                tile.dragCard.finish()
        }
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton)
                tile.menuRequested(mouse.x + box.x, mouse.y)
            else
                tile.tapped()
        }
    }

    DropArea {
        id: drop
        anchors.fill: box
        keys: ["orvell-sidebar"]
        property bool accepting: false
        onEntered: function(event) {
            accepting = tile.acceptsDrop !== null && tile.acceptsDrop(event.source)
            event.accepted = accepting
        }
        onExited: accepting = false
        onDropped: function(event) {
            if (accepting) {
                event.accept()
                tile.dropped(event.source)
            }
            accepting = false
        }
    }
    Rectangle {
        objectName: "dropLine"
        visible: drop.containsDrag && drop.accepting
        x: box.x
        width: box.width
        height: 2
        color: Theme.accent
    }
}
