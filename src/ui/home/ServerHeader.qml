import QtQuick
import Orvell
import Orvell.Base

// The server's name over the channel list; the whole bar opens the server menu.
Item {
    id: header
    objectName: "serverHeader"
    property string name: ""
    signal menuRequested()

    implicitHeight: 56

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.panel }
            GradientStop { position: 1; color: Qt.alpha(Theme.panel, 0.82) }
        }
    }
    Rectangle {
        anchors.fill: parent
        color: Theme.hover
        opacity: area.containsMouse ? 0.5 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.of(120) } }
    }
    Text {
        objectName: "sidebarTitle"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: header.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.textStrong
        font.pixelSize: 15 * Theme.textScale
        font.bold: true
    }
    SvgIcon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        source: "qrc:/assets/icons/chevron_down.svg"
        color: Theme.textStrong
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.divider
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: header.menuRequested()
    }
}
