import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The channel header's "Ветки" action: opens the channel's threads under it.
IconAction {
    id: button
    objectName: "threadsButton"
    property var appState: null
    property real channelId: 0

    icon: "qrc:/assets/icons/forum.svg"
    iconSize: 20
    tooltip: "Ветки"

    function openPopover() {
        const popover = popoverComponent.createObject(button, {
            anchor: button.mapToItem(null, button.width, button.height)
        })
        popover.closed.connect(function() {
            // Also reached while the window itself goes away.
            if (popover && typeof popover.destroy === "function")
                popover.destroy()
        })
        popover.open()
        return popover
    }

    onTapped: openPopover()

    Component {
        id: popoverComponent
        ThreadsPopover {
            appState: button.appState
            channelId: button.channelId
            context: button
        }
    }
}
