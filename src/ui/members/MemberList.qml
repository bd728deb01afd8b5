import QtQuick
import Orvell
import Orvell.Base

// The selected server's members beside the chat: role groups, then the other online members,
// then the offline ones. A click asks for the member's profile card at the row.
Rectangle {
    id: list
    objectName: "memberList"
    property var appState: null
    property var voice: null

    signal profileRequested(real userId, real guildId, Item item)

    color: Theme.sidebar

    ServerMembersModel {
        id: membersModel
        appState: list.appState
        voice: list.voice
    }

    ListView {
        id: view
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        topMargin: 16
        bottomMargin: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: membersModel
        delegate: Item {
            id: entry
            required property real rowKey
            required property bool caption
            required property string text
            required property bool gapBefore
            required property var user
            required property string presence
            required property bool offline
            required property color nameColor
            required property bool hasNameColor
            required property bool owner
            required property string secondLine
            required property bool inVoice
            required property bool speaking

            width: ListView.view.width
            height: caption ? captionItem.height : memberItem.height

            MemberCaption {
                id: captionItem
                visible: entry.caption
                width: parent.width
                text: entry.caption ? entry.text : ""
                gapBefore: entry.gapBefore
            }
            MemberListRow {
                id: memberItem
                visible: !entry.caption
                width: parent.width
                name: entry.caption ? "" : entry.text
                user: entry.user
                presence: entry.presence
                offline: entry.offline
                nameColor: entry.nameColor
                hasNameColor: entry.hasNameColor
                owner: entry.owner
                secondLine: entry.secondLine
                inVoice: entry.inVoice
                speaking: entry.speaking
                onTapped: list.profileRequested(entry.rowKey, membersModel.guildId, memberItem)
            }
        }
    }
}
