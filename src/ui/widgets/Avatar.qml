import QtQuick
import Orvell
import Orvell.Base

// A user's round picture: the avatar image, or the initials on the user's colour. A green ring
// while speaking; a presence dot at the lower right when a presence is given.
Item {
    id: avatar
    // { displayName, avatarColor (24-bit RGB), avatarId (optional) }
    property var user: null
    property real size: 32
    property string presence: "" // empty: no dot
    property bool speaking: false
    property color cutout: Theme.sidebar

    readonly property string fileId: user && user.avatarId ? user.avatarId : ""

    width: size
    height: size

    // Speaking glow: green at 55 %, blur 0.25 x size, from layered rings.
    Repeater {
        model: 5
        Rectangle {
            required property int index
            readonly property real grow: 2 + (avatar.size * 0.25 + 1) * (index + 1) / 5
            anchors.centerIn: parent
            width: avatar.size + 2 * grow
            height: width
            radius: width / 2
            color: Theme.green
            opacity: avatar.speaking ? 0.55 * 0.35 * (5 - index) / 5 : 0
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        }
    }
    // The ring, 2 outside the circle.
    Rectangle {
        anchors.centerIn: parent
        width: avatar.size + 2 * ringWidth
        height: width
        radius: width / 2
        color: "transparent"
        border.color: Theme.green
        border.width: ringWidth
        property real ringWidth: avatar.speaking ? 2 : 0
        Behavior on ringWidth { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Kit.userColor(avatar.user ? avatar.user.avatarColor || 0 : 0)
        visible: !image.ready
    }
    Text {
        anchors.fill: parent
        visible: !image.ready
        text: Kit.initials(avatar.user ? avatar.user.displayName || "" : "")
        textFormat: Text.PlainText
        color: "white"
        font.bold: true
        font.pixelSize: Math.max(1, 0.38 * avatar.size)
        lineHeight: 1.0
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    AuthImage {
        id: image
        anchors.fill: parent
        fileId: avatar.fileId
    }

    Rectangle {
        visible: avatar.presence !== ""
        readonly property real dotSize: 0.36 * avatar.size
        width: dotSize + 4
        height: width
        radius: width / 2
        color: avatar.cutout
        x: avatar.size + 2 - width
        y: avatar.size + 2 - height

        PresenceDot {
            anchors.centerIn: parent
            size: parent.dotSize
            presence: avatar.presence === "" ? "offline" : avatar.presence
            cutout: avatar.cutout
        }
    }
}
