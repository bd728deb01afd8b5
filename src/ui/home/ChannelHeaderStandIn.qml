import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// STAND-IN for the channel and conversation header: back arrow in the phone layout, the
// channel's name, pins, the members toggle (wide) or sheet (phone), and the search box.
Rectangle {
    id: header
    objectName: "channelHeaderStandIn"
    property Item home
    property bool wide: false
    property bool phone: false
    readonly property var model: home.model
    readonly property var back: Phone.backOf(header)

    implicitHeight: 48
    color: Theme.chat

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 12
        spacing: 4

        IconAction {
            visible: header.back !== null
            icon: "qrc:/assets/icons/arrow_back.svg"
            tooltip: "Назад"
            onTapped: header.back()
        }
        SvgIcon {
            Layout.leftMargin: 4
            width: 22
            height: 22
            visible: !header.model.homeSelected
            source: "qrc:/assets/icons/hash.svg"
            color: Theme.faint
        }
        Text {
            objectName: "channelTitle"
            Layout.fillWidth: true
            text: header.model.selectedChannelName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textStrong
            font.pixelSize: 16 * Theme.textScale
            font.weight: Font.DemiBold
        }
        IconAction {
            id: pinButton
            visible: header.model.selectedChannelId > 0
            icon: "qrc:/assets/icons/pin.svg"
            tooltip: "Закреплённые сообщения"
            onTapped: header.home.showPins(header.model.selectedChannelId,
                                           header.model.selectedChannelName,
                                           pinButton.mapToItem(null, pinButton.width, pinButton.height))
        }
        IconAction {
            objectName: "membersToggle"
            visible: header.wide && (!header.model.homeSelected || header.model.membersButton)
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
        AppTextField {
            Layout.preferredWidth: 180
            visible: !header.model.homeSelected && !header.phone
            placeholderText: "Поиск"
            font.pixelSize: 14 * Theme.textScale
            topPadding: 6
            bottomPadding: 6
            prefixIcon: "qrc:/assets/icons/search.svg"
            onAccepted: header.model.searchQuery = text
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }

    Component {
        id: membersSheet
        MembersStandIn { model: header.model }
    }
}
