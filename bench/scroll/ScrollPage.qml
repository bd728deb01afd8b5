import QtQuick
import QtQuick.Window
import Orvell
import Orvell.Base

// One conversation pane in a window, as the benchmark scrolls it.
Window {
    id: window
    width: 1100
    height: 800
    visible: true
    color: Theme.chat
    title: "Scroll"

    property var state
    property double channelId: 0
    property alias view: view

    ChatView {
        id: view
        anchors.fill: parent
        state: window.state
        channelId: window.channelId
    }
}
