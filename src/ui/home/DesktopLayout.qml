import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// Width 700 and more: the banners, then the panes side by side in the theme's order.
ColumnLayout {
    id: desktop
    property Item home
    readonly property var model: home.model

    spacing: 0

    ConnectionBanner {
        Layout.fillWidth: true
        Layout.preferredHeight: height
        connected: desktop.model.connected
    }
    // The update banner's place.
    Item {
        objectName: "updateBannerSlot"
        Layout.fillWidth: true
        Layout.preferredHeight: updateBanner.height
        UpdateBanner {
            id: updateBanner
            width: parent.width
            // The home screen hands on the host's updater view; none in screens made without one.
            updater: desktop.home ? (desktop.home.updater ?? null) : null
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 0

        Repeater {
            model: HomeLayout.rowPanes(Theme.layoutOrder)
            delegate: Loader {
                required property string modelData
                objectName: "pane-" + modelData
                Layout.fillHeight: true
                Layout.fillWidth: modelData === "chat"
                Layout.preferredWidth: modelData === "rail" ? 72
                                     : modelData === "sidebar" ? desktop.home.sidebarWidth : -1
                sourceComponent: modelData === "rail" ? rail
                               : modelData === "sidebar" ? sidebar : chat
            }
        }
    }

    Component {
        id: rail
        ServerRail {
            model: desktop.model
            onAddServerRequested: desktop.home.addServer()
        }
    }
    Component {
        id: sidebar
        SidePane { home: desktop.home }
    }
    Component {
        id: chat
        ChatArea { home: desktop.home; wide: desktop.home.wide }
    }
}
