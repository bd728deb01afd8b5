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
            required property var modelData
            width: rail.width
            height: 48
            Tile {
                objectName: "railTile-" + modelData.name
                anchors.horizontalCenter: parent.horizontalCenter
                selected: modelData.selected
                label: Kit.initials(modelData.name)
                onTapped: rail.model.selectGuild(modelData.id)
                CountBadge {
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: -4
                    visible: modelData.mentions > 0
                    count: modelData.mentions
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
