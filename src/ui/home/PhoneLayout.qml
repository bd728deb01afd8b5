import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// Below 700 wide: the banners and one page, "list" (rail beside the sidebar) or "main" (the
// chat area, never wide, inside PhoneBack). The incoming page fades in from 4 % to the right.
Rectangle {
    id: phone
    objectName: "phoneLayout"
    property Item home
    readonly property var model: home.model
    readonly property string page: model.phonePage

    color: Theme.rail

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ConnectionBanner {
            Layout.fillWidth: true
            Layout.preferredHeight: height
            connected: phone.model.connected
        }
        Item {
            objectName: "updateBannerSlot"
            Layout.fillWidth: true
            Layout.preferredHeight: updateBanner.height
            UpdateBanner {
                id: updateBanner
                width: parent.width
                // The home screen hands on the host's updater view; none in screens made without one.
                updater: phone.home ? (phone.home.updater ?? null) : null
            }
        }
        Item {
            id: pages
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            RowLayout {
                id: listPage
                objectName: "phoneListPage"
                width: pages.width
                height: pages.height
                visible: phone.page === "list"
                spacing: 0
                ServerRail {
                    Layout.fillHeight: true
                    Layout.preferredWidth: 72
                    model: phone.model
                    onAddServerRequested: phone.home.addServer()
                }
                SidePane {
                    Layout.fillHeight: true
                    Layout.fillWidth: true
                    home: phone.home
                }
            }
            PhoneBack {
                id: mainPage
                objectName: "phoneMainPage"
                width: pages.width
                height: pages.height
                visible: phone.page === "main"
                action: function() { phone.model.phoneBack() }
                ChatArea {
                    anchors.fill: parent
                    home: phone.home
                    wide: false
                    phone: true
                }
            }
        }
    }

    onPageChanged: {
        entry.target = page === "main" ? mainPage : listPage
        entry.restart()
    }
    ParallelAnimation {
        id: entry
        property Item target
        NumberAnimation { target: entry.target; property: "opacity"; from: 0; to: 1; duration: Motion.of(180); easing.type: Easing.OutCubic }
        NumberAnimation { target: entry.target; property: "x"; from: pages.width * 0.04; to: 0; duration: Motion.of(180); easing.type: Easing.OutCubic }
    }
}
