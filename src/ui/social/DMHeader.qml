import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// What the chat header shows for an open conversation: picture, title and custom status; on the
// right the call button and, for groups, adding a member and the member list's toggle.
// Sits inside the header bar, which keeps the pinned-messages button.
Item {
    id: header
    objectName: "dmHeader"
    property var appState
    property var actions: null
    property var voice: null
    property real conversationId: 0
    // Whether the group member list shows (the home screen's flag).
    property bool membersVisible: false
    // Where the pinned-messages button goes, between the call button and the group's buttons.
    default property alias extraButtons: extras.data

    signal membersToggled()
    signal profileRequested(real userId, Item item)

    readonly property bool group: conversation.group
    readonly property bool inThisCall: voice !== null && voice.connected
                                       && voice.channelId === conversationId
    readonly property alias conversation: conversation

    implicitHeight: 48

    function call() {
        if (!voice)
            return
        if (inThisCall)
            Widgets.guarded(header, () => Widgets.wait(header.voice.leave()))
        else
            voice.join(conversationId)
    }

    ConversationView {
        id: conversation
        appState: header.appState
        conversationId: header.conversationId
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SvgIcon {
            visible: conversation.group
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            source: "qrc:/assets/icons/group.svg"
            color: Theme.faint
        }
        Avatar {
            id: avatar
            objectName: "dmHeaderAvatar"
            visible: !conversation.group && conversation.userId !== 0
            user: conversation.user
            size: 26
            presence: conversation.presence
            cutout: Theme.chat
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: header.profileRequested(conversation.userId, avatar)
            }
        }
        Text {
            objectName: "dmHeaderTitle"
            Layout.leftMargin: 10
            // Whole pixels: a width rounded down would elide a title that fits.
            Layout.minimumWidth: 0
            Layout.preferredWidth: Math.ceil(implicitWidth)
            text: conversation.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.textStrong
            font.pixelSize: 15.5 * Theme.textScale
            font.bold: true
        }
        Text {
            id: status
            objectName: "dmHeaderStatus"
            Layout.leftMargin: 10
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            visible: !conversation.group && conversation.customStatus !== ""
            text: conversation.customStatus
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }
        Item {
            Layout.fillWidth: true
            visible: !status.visible
        }
        Row {
            spacing: 4
            IconAction {
                objectName: "dmCallButton"
                icon: header.inThisCall ? "qrc:/assets/icons/call_end.svg" : "qrc:/assets/icons/call.svg"
                iconColor: header.inThisCall ? Theme.red : "transparent"
                tooltip: header.inThisCall ? "Завершить звонок" : "Позвонить"
                onTapped: header.call()
            }
            Row {
                id: extras
                spacing: 4
            }
            IconAction {
                objectName: "dmAddMember"
                visible: conversation.group
                icon: "qrc:/assets/icons/person_add.svg"
                tooltip: "Добавить в группу"
                onTapped: Social.showAddMemberDialog(header, header.actions, header.appState, header.conversationId)
            }
            IconAction {
                objectName: "dmMembersButton"
                visible: conversation.group
                icon: "qrc:/assets/icons/people.svg"
                tooltip: "Участники"
                selected: header.membersVisible
                onTapped: header.membersToggled()
            }
        }
    }
}
