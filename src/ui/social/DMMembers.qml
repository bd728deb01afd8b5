import QtQuick
import Orvell
import Orvell.Base

// A group conversation's members in its own order, the creator crowned. A row opens the
// person's profile card.
Rectangle {
    id: pane
    objectName: "dmMembers"
    property var appState
    property real conversationId: 0

    signal profileRequested(real userId, Item item)

    color: Theme.sidebar
    implicitWidth: Theme.membersWidth

    GroupMemberListModel {
        id: members
        appState: pane.appState
        conversationId: pane.conversationId
    }

    ListView {
        id: list
        anchors.fill: parent
        leftMargin: 8
        rightMargin: 8
        topMargin: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: members

        header: Item {
            width: list.width - list.leftMargin - list.rightMargin
            height: caption.implicitHeight + 6
            Text {
                id: caption
                objectName: "dmMembersCaption"
                x: 8
                text: "УЧАСТНИКИ — " + members.count
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: 11.5 * Theme.textScale
                font.bold: true
                font.letterSpacing: 0.4
            }
        }

        delegate: HoverBox {
            id: row
            required property real userId
            required property string displayName
            required property var user
            required property string presence
            required property bool owner
            objectName: "dmMember-" + displayName
            width: list.width - list.leftMargin - list.rightMargin
            height: 44
            radius: 10
            tappable: true
            onTapped: pane.profileRequested(userId, row)

            Row {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 16
                spacing: 12
                Avatar {
                    anchors.verticalCenter: parent.verticalCenter
                    user: row.user
                    size: 32
                    presence: row.presence
                    cutout: row.hovered ? Theme.hover : Theme.sidebar
                }
                HoverNudge {
                    anchors.verticalCenter: parent.verticalCenter
                    active: row.hovered
                    width: Math.min(nameText.implicitWidth, parent.width - 44 - (crown.visible ? 20 : 0))
                    height: nameText.implicitHeight
                    Text {
                        id: nameText
                        width: parent.width
                        text: row.displayName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: row.hovered ? Theme.textStrong : Theme.text
                        font.pixelSize: 15 * Theme.textScale
                        font.weight: Font.Medium
                    }
                }
                Item {
                    id: crown
                    objectName: "groupOwnerCrown"
                    visible: row.owner
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    SvgIcon {
                        anchors.fill: parent
                        source: "qrc:/assets/icons/crown.svg"
                        color: Theme.yellow
                    }
                    HoverHandler { id: crownHover }
                    AppToolTip {
                        visible: crownHover.hovered
                        text: "Создатель группы"
                    }
                }
            }
        }
    }
}
