import QtQuick
import Orvell
import Orvell.Base

// A category's header: toggles its channels; for managers also a create button, a menu, a
// drag handle and a drop target for channels and other categories.
Item {
    id: header
    property real itemId: 0
    property string name: ""
    property bool collapsed: false
    property bool manage: false
    property Item dragCard: null
    property var acceptsDrop: null

    signal toggled()
    signal createRequested()
    signal menuRequested(real x, real y)
    signal dropped(var source)

    readonly property bool dragged: dragCard !== null && dragCard.active && dragCard.category
                                    && dragCard.itemId === itemId
    objectName: "categoryHeader-" + name
    implicitHeight: 16 + content.height + 4
    opacity: dragged ? 0.4 : 1

    HoverHandler { id: hover }

    Row {
        id: content
        x: 2
        y: 16
        width: parent.width - 4
        height: Math.max(title.implicitHeight, 18)
        spacing: 2
        SvgIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            source: "qrc:/assets/icons/chevron_down.svg"
            color: title.color
            rotation: header.collapsed ? -90 : 0
            Behavior on rotation { NumberAnimation { duration: 150 } }
        }
        Text {
            id: title
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - 16 - (plus.visible ? plus.width + 2 : 0)
            text: header.name.toUpperCase()
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: hover.hovered ? Theme.textStrong : Theme.muted
            font.pixelSize: 11.5 * Theme.textScale
            font.bold: true
            font.letterSpacing: 0.4
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        drag.target: header.dragCard && header.manage ? header.dragCard : null
        drag.threshold: 6
        onPressed: function(mouse) {
            if (mouse.button === Qt.LeftButton && drag.target)
                header.dragCard.prepare(header, mouse.x, mouse.y, true, header.itemId, false,
                                        header.name)
        }
        drag.onActiveChanged: {
            if (drag.active)
                header.dragCard.begin()
        }
        onReleased: {
            if (header.dragCard && header.dragCard.active)
                header.dragCard.finish()
        }
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton) {
                if (header.manage)
                    header.menuRequested(mouse.x, mouse.y)
            } else {
                header.toggled()
            }
        }
    }

    IconAction {
        id: plus
        objectName: "categoryCreate"
        visible: header.manage
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.verticalCenter: content.verticalCenter
        icon: "qrc:/assets/icons/plus.svg"
        iconSize: 18
        padding: 0
        tooltip: "Создать канал"
        onTapped: header.createRequested()
    }

    DropArea {
        id: drop
        anchors.fill: parent
        keys: ["orvell-sidebar"]
        property bool accepting: false
        onEntered: function(event) {
            accepting = header.acceptsDrop !== null && header.acceptsDrop(event.source)
            event.accepted = accepting
        }
        onExited: accepting = false
        onDropped: function(event) {
            if (accepting) {
                event.accept()
                header.dropped(event.source)
            }
            accepting = false
        }
    }
    Rectangle {
        objectName: "dropLine"
        visible: drop.containsDrag && drop.accepting
        width: parent.width
        height: 2
        color: Theme.accent
    }
}
