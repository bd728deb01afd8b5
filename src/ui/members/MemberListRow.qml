import QtQuick
import Orvell
import Orvell.Base

// One member in the member list: picture with presence and the speaking ring, the name in the
// member's colour, the owner's crown, and the voice channel or custom status below.
Item {
    id: row
    property string name: ""
    property var user: null
    property string presence: "offline"
    property bool offline: false
    property color nameColor: "transparent"
    property bool hasNameColor: false
    property bool owner: false
    property string secondLine: ""
    property bool inVoice: false
    property bool speaking: false

    signal tapped()

    objectName: name !== "" ? "memberRow-" + name : ""
    implicitHeight: 44 + 2
    height: implicitHeight
    opacity: offline ? 0.4 : 1

    HoverBox {
        id: box
        width: row.width
        height: row.height - 2
        radius: 10
        tappable: true
        onTapped: row.tapped()

        Avatar {
            id: avatar
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            user: row.user
            size: 32
            presence: row.presence
            speaking: row.speaking
            cutout: box.hovered ? Theme.hover : Theme.sidebar
        }

        HoverNudge {
            x: avatar.x + avatar.width + 12
            width: box.width - x - 8
            height: lines.implicitHeight
            anchors.verticalCenter: parent.verticalCenter
            active: box.hovered

            Column {
                id: lines
                width: parent.width

                Row {
                    width: parent.width
                    spacing: 4
                    Text {
                        id: nameText
                        width: Math.min(implicitWidth, parent.width - (crown.visible ? crown.width + 4 : 0))
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: row.hasNameColor ? row.nameColor
                             : box.hovered ? Theme.textStrong : Theme.text
                        font.pixelSize: 15 * Theme.textScale
                        font.weight: Font.Medium
                    }
                    SvgIcon {
                        id: crown
                        objectName: "memberOwnerCrown"
                        visible: row.owner
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        source: "qrc:/assets/icons/crown.svg"
                        color: Theme.yellow

                        HoverHandler { id: crownHover }
                        AppToolTip {
                            visible: crownHover.hovered
                            text: "Владелец сервера"
                        }
                    }
                }

                Row {
                    visible: row.secondLine !== "" || row.inVoice
                    width: parent.width
                    spacing: 3
                    SvgIcon {
                        id: speaker
                        visible: row.inVoice
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 12
                        source: "qrc:/assets/icons/volume.svg"
                        color: Theme.green
                    }
                    Text {
                        width: parent.width - (speaker.visible ? speaker.width + 3 : 0)
                        text: row.secondLine
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.muted
                        font.pixelSize: 12 * Theme.textScale
                    }
                }
            }
        }
    }
}
