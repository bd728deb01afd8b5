import QtQuick
import Orvell
import Orvell.Base

// A conversation in the home sidebar: picture, title, second line, call and unread marks.
// Right click on a group asks for its menu.
Item {
    id: tile
    property real conversationId: 0
    property string title: ""
    property bool group: false
    property real userId: 0 // the other person; 0: nobody else known
    property var user: null
    property string presence: ""
    property bool selected: false
    property bool unread: false
    property int unreadCount: 0
    property bool inCall: false
    property string subtitle: ""

    signal tapped()
    signal menuRequested(real x, real y)

    readonly property bool hovered: box.hovered
    objectName: "dmTile-" + title
    implicitHeight: 44 + 2

    HoverBox {
        id: box
        width: parent.width
        height: parent.height - 2
        radius: 10
        hoverColor: tile.selected ? "transparent" : Theme.hover

        // The open conversation: a tinted gradient with a faint accent border.
        Rectangle {
            parent: box
            z: -1
            anchors.fill: parent
            visible: tile.selected
            radius: 10
            border.width: 1
            border.color: Qt.alpha(Theme.accent, 0.2)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.selected }
                GradientStop { position: 1; color: Qt.alpha(Theme.accent, 0.11) }
            }
        }
    }

    Row {
        id: line
        x: 8
        anchors.verticalCenter: box.verticalCenter
        width: box.width - 16
        spacing: 10

        Item {
            id: picture
            anchors.verticalCenter: parent.verticalCenter
            width: tile.group || tile.userId !== 0 ? 32 : 0
            height: 32
            Rectangle {
                anchors.fill: parent
                visible: tile.group
                radius: 16
                color: Theme.accent
                SvgIcon {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    source: "qrc:/assets/icons/group.svg"
                    color: "white"
                }
            }
            Avatar {
                visible: !tile.group && tile.userId !== 0
                user: tile.user
                size: 32
                presence: tile.presence
                cutout: tile.selected ? Theme.selected : box.hovered ? Theme.hover : Theme.sidebar
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: line.width - picture.width - line.spacing - trailing.width - (trailing.width > 0 ? 6 : 0)
            HoverNudge {
                active: box.hovered && !tile.selected
                width: parent.width
                height: label.implicitHeight
                Text {
                    id: label
                    objectName: "dmTitle"
                    width: parent.width
                    text: tile.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: tile.selected || tile.unread || box.hovered ? Theme.textStrong : Theme.muted
                    font.pixelSize: 15 * Theme.textScale
                    font.weight: tile.unread ? Font.DemiBold : Font.Medium
                }
            }
            Text {
                objectName: "dmSubtitle"
                visible: tile.subtitle !== ""
                width: parent.width
                text: tile.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.muted
                font.pixelSize: 12 * Theme.textScale
            }
        }
    }
    Row {
        id: trailing
        anchors.right: box.right
        anchors.rightMargin: 8
        anchors.verticalCenter: box.verticalCenter
        spacing: 6
        SvgIcon {
            objectName: "dmInCall"
            visible: tile.inCall
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            source: "qrc:/assets/icons/call.svg"
            color: Theme.green
        }
        CountBadge {
            visible: tile.unread
            anchors.verticalCenter: parent.verticalCenter
            count: tile.unreadCount
            cutout: Theme.sidebar
        }
    }

    MouseArea {
        anchors.fill: box
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton) {
                if (tile.group)
                    tile.menuRequested(mouse.x, mouse.y)
            } else {
                tile.tapped()
            }
        }
    }
}
