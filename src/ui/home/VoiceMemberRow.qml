import QtQuick
import Orvell
import Orvell.Base

// A person in a voice channel, under the channel.
Item {
    id: member
    property var user: null
    property string name: ""
    property bool speaking: false
    property bool micMuted: false
    property bool deafened: false

    signal tapped()
    signal menuRequested(real x, real y)

    objectName: "voiceMember-" + name
    implicitHeight: 32 + 2

    Appear {
        id: appear
        x: 30
        width: parent.width - 30
        height: parent.height - 2
        startOffset: Qt.point(-10, 0)
        duration: 180

        HoverBox {
            id: box
            anchors.fill: parent
            radius: 10
            Row {
                x: 6
                height: box.height
                spacing: 8
                Avatar {
                    anchors.verticalCenter: parent.verticalCenter
                    user: member.user
                    size: 24
                    speaking: member.speaking
                    cutout: Theme.sidebar
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: box.width - 6 - 24 - 8 - icons.width - 14
                    text: member.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: box.hovered ? Theme.textStrong : Theme.muted
                    font.pixelSize: 14 * Theme.textScale
                }
                Row {
                    id: icons
                    anchors.verticalCenter: parent.verticalCenter
                    SvgIcon {
                        visible: member.micMuted
                        width: 16
                        height: 16
                        source: "qrc:/assets/icons/mic_off.svg"
                        color: Theme.muted
                    }
                    SvgIcon {
                        visible: member.deafened
                        width: 16
                        height: 16
                        source: "qrc:/assets/icons/headset_off.svg"
                        color: Theme.muted
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                cursorShape: Qt.PointingHandCursor
                onClicked: function(mouse) {
                    if (mouse.button === Qt.RightButton)
                        member.menuRequested(mouse.x + appear.x, mouse.y)
                    else
                        member.tapped()
                }
            }
        }
    }
}
