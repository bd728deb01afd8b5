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

        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            clip: true
            spacing: 2
            model: sidebar.model.homeSelected ? sidebar.model.conversations : sidebar.model.channels
            delegate: HoverBox {
                required property var modelData
                x: 8
                width: ListView.view.width - 16
                radius: 6
                padding: 6
                tappable: true
                hasFixedColor: modelData.selected
                fixedColor: Theme.selected
                onTapped: sidebar.model.homeSelected ? sidebar.model.selectConversation(modelData.id)
                                                     : sidebar.model.selectChannel(modelData.id)
                Row {
                    spacing: 6
                    SvgIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !sidebar.model.homeSelected
                        width: 18
                        height: 18
                        source: modelData.voice ? "qrc:/assets/icons/volume.svg" : "qrc:/assets/icons/hash.svg"
                        color: Theme.faint
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.name
                        textFormat: Text.PlainText
                        color: modelData.selected || modelData.unread ? Theme.textStrong : Theme.muted
                        font.pixelSize: 15 * Theme.textScale
                    }
                }
            }
        }

        UserPanel { Layout.fillWidth: true; visible: !Theme.userPanelTop }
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
