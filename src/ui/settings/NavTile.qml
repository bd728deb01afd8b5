import QtQuick
import Orvell
import Orvell.Base

// An entry of the settings navigation: icon and label, an accent bar when selected.
Item {
    id: tile
    property string label: ""
    property url icon
    property bool selected: false

    signal tapped()

    implicitHeight: Math.max(44, row.implicitHeight) + 3
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: tile.tapped()

    HoverBox {
        id: box
        width: parent.width
        height: parent.height - 3
        radius: 8
        tappable: true
        hasFixedColor: tile.selected
        fixedColor: Theme.selected
        onTapped: tile.tapped()

        Rectangle {
            x: -box.innerPadding
            anchors.verticalCenter: parent.verticalCenter
            width: 3
            height: 24
            radius: 3
            color: tile.selected ? Theme.accent : "transparent"
        }
        Row {
            id: row
            x: 9
            height: box.height
            spacing: 10
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 19
                height: 19
                source: tile.icon
                color: tile.selected ? Theme.textStrong : Theme.muted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: box.width - 9 - 19 - 10 - 8
                text: tile.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: tile.selected ? Theme.textStrong : Theme.muted
                font.pixelSize: 13.5 * Theme.textScale
                font.weight: tile.selected ? 600 : 500
            }
        }
    }
}
