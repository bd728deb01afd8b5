import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// STAND-IN for the channel sidebar (a server selected) and the conversation list (home):
// names live from the store, the user's name and sign-out at the theme's user-panel side.
Rectangle {
    id: sidebar
    objectName: "sidebarStandIn"
    property var model
    property var appState

    color: Theme.sidebar

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        UserPanel { Layout.fillWidth: true; visible: Theme.userPanelTop }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            color: "transparent"
            Text {
                objectName: "sidebarTitle"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: sidebar.model.homeSelected ? "Личные сообщения" : sidebar.model.selectedGuildName
                textFormat: Text.PlainText
                color: Theme.textStrong
                font.pixelSize: 15 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
        }

        // Two lists, not one with its model switched: each delegate asks for its own roles.
        ListView {
            objectName: "channelList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            visible: !sidebar.model.homeSelected
            clip: true
            spacing: 2
            model: sidebar.model.channels
            delegate: Entry {
                id: channelEntry
                required property real channelId
                required property string name
                required property bool voice
                required property bool selected
                required property bool unread
                label: channelEntry.name
                current: channelEntry.selected
                bold: channelEntry.unread
                icon: channelEntry.voice ? "qrc:/assets/icons/volume.svg" : "qrc:/assets/icons/hash.svg"
                onTapped: sidebar.model.selectChannel(channelEntry.channelId)
            }
        }
        ListView {
            objectName: "conversationList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            visible: sidebar.model.homeSelected
            clip: true
            spacing: 2
            model: sidebar.model.conversations
            delegate: Entry {
                id: conversationEntry
                required property real conversationId
                required property string name
                required property bool selected
                required property int unread
                label: conversationEntry.name
                current: conversationEntry.selected
                bold: conversationEntry.unread > 0
                onTapped: sidebar.model.selectConversation(conversationEntry.conversationId)
            }
        }

        UserPanel { Layout.fillWidth: true; visible: !Theme.userPanelTop }
    }

    // One line of either list: an icon for channels, the name, the selection.
    component Entry: HoverBox {
        id: line
        property string label
        property bool current: false
        property bool bold: false
        property string icon: ""
        x: 8
        width: ListView.view.width - 16
        radius: 6
        padding: 6
        tappable: true
        hasFixedColor: current
        fixedColor: Theme.selected
        Row {
            spacing: 6
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: line.icon !== ""
                width: 18
                height: 18
                source: line.icon
                color: Theme.faint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: line.label
                textFormat: Text.PlainText
                color: line.current || line.bold ? Theme.textStrong : Theme.muted
                font.pixelSize: 15 * Theme.textScale
            }
        }
    }

    component UserPanel: Rectangle {
        implicitHeight: 52
        color: Qt.darker(Theme.sidebar, 1.15)
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 6
            Text {
                Layout.fillWidth: true
                text: sidebar.model.myName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textStrong
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.DemiBold
            }
            IconAction {
                icon: "qrc:/assets/icons/logout.svg"
                tooltip: "Выйти"
                onTapped: sidebar.appState.signOut()
            }
        }
    }
}
