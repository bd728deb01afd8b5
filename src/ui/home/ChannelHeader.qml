import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The header bar above a channel (and, until conversations have their own, a conversation):
// "Назад" on a phone, "#" and the name, or for a thread its parent as a link, a chevron and the
// thread's name; then threads (text channels), pins, the members toggle (wide) or sheet (phone), and the
// search box.
Rectangle {
    id: header
    objectName: "channelHeader"
    property Item home
    property bool wide: false
    property bool phone: false
    readonly property var model: home.model
    readonly property var back: Phone.backOf(header)

    readonly property bool thread: model.selectedParentId > 0
    // An open conversation draws its own header part.
    readonly property bool conversation: model.homeSelected && model.selectedChannelId > 0

    implicitHeight: 56
    color: Theme.chat

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: header.back !== null ? 4 : 16
        anchors.rightMargin: header.back !== null ? 8 : 16
        spacing: 4

        IconAction {
            objectName: "channelBack"
            visible: header.back !== null
            icon: "qrc:/assets/icons/arrow_back.svg"
            iconSize: 20
            tooltip: "Назад"
            onTapped: header.back()
        }
        SvgIcon {
            width: 22
            height: 22
            visible: !header.model.homeSelected
            source: "qrc:/assets/icons/hash.svg"
            color: Theme.faint
        }
        Text {
            objectName: "threadParent"
            visible: header.thread
            text: header.model.selectedParentName
            textFormat: Text.PlainText
            color: parentHover.hovered ? Theme.text : Theme.muted
            font.pixelSize: 16 * Theme.textScale
            font.weight: Font.DemiBold
            HoverHandler { id: parentHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: header.model.selectChannel(header.model.selectedParentId) }
        }
        SvgIcon {
            visible: header.thread
            width: 16
            height: 16
            source: "qrc:/assets/icons/chevron_right.svg"
            color: Theme.faint
        }
        SvgIcon {
            visible: header.thread
            width: 20
            height: 20
            source: "qrc:/assets/icons/forum.svg"
            color: Theme.faint
        }
        Text {
            objectName: "channelTitle"
            visible: !header.conversation
            Layout.fillWidth: true
            text: header.model.selectedChannelName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textStrong
            font.pixelSize: 16 * Theme.textScale
            font.weight: Font.DemiBold
        }
        DMHeader {
            visible: header.conversation
            Layout.fillWidth: true
            Layout.fillHeight: true
            appState: header.home.appState
            actions: header.home.actions
            voice: header.home.voice
            conversationId: header.conversation ? header.model.selectedChannelId : 0
            membersVisible: header.model.membersVisible
            onMembersToggled: header.model.toggleMembers()
            onProfileRequested: (userId, item) => header.home.showProfileFrom(item, userId, 0)
        }
        ThreadsButton {
            visible: header.model.selectedTextChannel
            appState: header.home.appState
            channelId: header.model.selectedTextChannel ? header.model.selectedChannelId : 0
        }
        IconAction {
            id: pinButton
            objectName: "pinButton"
            visible: header.model.selectedChannelId > 0
            icon: "qrc:/assets/icons/pin.svg"
            tooltip: "Закреплённые сообщения"
            onTapped: header.home.showPins(header.model.selectedChannelId,
                                           header.model.selectedChannelName,
                                           pinButton.mapToItem(null, pinButton.width, pinButton.height))
        }
        IconAction {
            objectName: "membersToggle"
            visible: header.wide && !header.model.homeSelected
            icon: "qrc:/assets/icons/people.svg"
            tooltip: header.model.membersVisible ? "Скрыть участников" : "Показать участников"
            selected: header.model.membersVisible
            onTapped: header.model.toggleMembers()
        }
        IconAction {
            visible: header.phone && (!header.model.homeSelected || header.model.membersButton)
            icon: "qrc:/assets/icons/people.svg"
            tooltip: "Участники"
            onTapped: Phone.showPhoneSheet(header, membersSheet)
        }
        SearchBox {
            id: searchBox
            visible: !header.model.homeSelected && !header.phone
            onSearch: text => header.model.searchQuery = text.trim()
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }

    // The panel's close button ends the search: the box empties with it.
    Connections {
        target: header.model
        function onSearchQueryChanged() {
            if (header.model.searchQuery === "")
                searchBox.text = ""
        }
    }

    Component {
        id: membersSheet
        MembersPane { home: header.home }
    }
}
