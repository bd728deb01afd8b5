import QtQuick
import Orvell
import Orvell.Base

// One place in the quick switcher: its picture, title and kind, lit when highlighted.
HoverBox {
    id: row
    required property int index
    required property string title
    required property string kindLabel
    required property string picture
    required property var user
    property bool highlighted: false

    objectName: "switcherRow-" + title
    implicitHeight: 40
    radius: 10
    tappable: true
    hasFixedColor: highlighted
    fixedColor: Theme.selected

    Item {
        id: pictureBox
        x: 10
        width: 26
        height: parent.height

        Avatar {
            anchors.centerIn: parent
            visible: row.picture === "avatar"
            user: row.picture === "avatar" ? row.user : null
            size: 22
        }
        SvgIcon {
            anchors.centerIn: parent
            visible: row.picture !== "avatar"
            width: 20
            height: 20
            color: Theme.muted
            source: row.picture === "group" ? "qrc:/assets/icons/people.svg"
                  : row.picture === "speaker" ? "qrc:/assets/icons/volume.svg"
                  : row.picture === "server" ? "qrc:/assets/icons/server.svg"
                  : "qrc:/assets/icons/hash.svg"
        }
    }
    Text {
        id: titleText
        anchors.left: pictureBox.right
        anchors.leftMargin: 10
        anchors.right: kind.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.textStrong
        font.pixelSize: 15 * Theme.textScale
        font.weight: Font.Medium
    }
    Text {
        id: kind
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.width * 0.4)
        text: row.kindLabel.toUpperCase()
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.muted
        font.pixelSize: 11 * Theme.textScale
        font.bold: true
        font.letterSpacing: 0.4
    }
}
