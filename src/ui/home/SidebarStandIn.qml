import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// STAND-IN for the conversation list (home): names live from the store, the user panel at the
// theme's side.
Rectangle {
    id: sidebar
    objectName: "sidebarStandIn"
    property var model
    property var appState
    property var voice: null
    signal settingsRequested()

    color: Theme.sidebar

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        UserPanel {
            Layout.fillWidth: true
            visible: Theme.userPanelTop
            appState: sidebar.appState
            voice: sidebar.voice
            onSettingsRequested: sidebar.settingsRequested()
        }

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
                text: "Личные сообщения"
                textFormat: Text.PlainText
                color: Theme.textStrong
                font.pixelSize: 15 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
        }

        ListView {
            objectName: "conversationList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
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

        UserPanel {
            Layout.fillWidth: true
            visible: !Theme.userPanelTop
            appState: sidebar.appState
            voice: sidebar.voice
            onSettingsRequested: sidebar.settingsRequested()
        }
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
}
