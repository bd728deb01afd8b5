import QtQuick
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// STAND-IN for the server rail: a home tile and one tile per server, live from the store.
Rectangle {
    id: rail
    objectName: "railStandIn"
    property var model

    implicitWidth: 72
    color: Theme.rail

    ListView {
        anchors.fill: parent
        anchors.topMargin: 12
        spacing: 8
        clip: true
        model: rail.model.guilds
        header: Item {
            width: rail.width
            height: 56
            Tile {
                anchors.horizontalCenter: parent.horizontalCenter
                selected: rail.model.homeSelected
                label: ""
                onTapped: rail.model.selectHome()
                SvgIcon {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    source: "qrc:/assets/icons/people.svg"
                    color: Theme.textStrong
                }
            }
        }
        delegate: Item {
            id: entry
            required property real serverId
            required property string name
            required property bool selected
            required property int mentions
            width: rail.width
            height: 48
            Tile {
                objectName: "railTile-" + entry.name
                anchors.horizontalCenter: parent.horizontalCenter
                selected: entry.selected
                label: Kit.initials(entry.name)
                onTapped: rail.model.selectGuild(entry.serverId)
                CountBadge {
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: -4
                    visible: entry.mentions > 0
                    count: entry.mentions
                }
            }
        }
    }

    component Tile: Rectangle {
        id: tile
        property bool selected: false
        property string label: ""
        signal tapped()
        width: 48
        height: 48
        radius: selected || mouse.containsMouse ? 16 : 24
        color: selected || mouse.containsMouse ? Theme.accent : Theme.panel
        Text {
            anchors.centerIn: parent
            text: tile.label
            textFormat: Text.PlainText
            color: Theme.textStrong
            font.pixelSize: 16 * Theme.textScale
            font.weight: Font.DemiBold
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: tile.tapped()
        }
    }
}
