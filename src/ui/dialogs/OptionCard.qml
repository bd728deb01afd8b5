import QtQuick
import Orvell
import Orvell.Base

// A choice in the add-server dialog: an accent circle with a white icon, a title over a
// subtitle, and a chevron, inside a bordered box that lights up under the pointer.
HoverBox {
    id: card
    property url icon
    property string title: ""
    property string subtitle: ""

    tappable: true
    radius: 8
    implicitHeight: row.implicitHeight + 28

    Rectangle {
        width: card.width
        height: card.height
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: Theme.divider
    }

    Row {
        id: row
        x: 14
        y: 14
        width: card.width - 28
        spacing: 14

        Rectangle {
            width: 44
            height: 44
            radius: 22
            color: Theme.accent
            anchors.verticalCenter: parent.verticalCenter
            SvgIcon {
                anchors.centerIn: parent
                width: 24
                height: 24
                source: card.icon
                color: "white"
            }
        }
        Column {
            width: row.width - 44 - 20 - 2 * row.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textStrong
                font.pixelSize: 15 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                text: card.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.muted
                font.pixelSize: 13 * Theme.textScale
            }
        }
        SvgIcon {
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/assets/icons/chevron_right.svg"
            color: Theme.muted
        }
    }
}
