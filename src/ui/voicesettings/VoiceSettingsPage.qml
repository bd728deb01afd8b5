import QtQuick
import QtQuick.Window
import Orvell
import Orvell.Base

// A stand-alone frame for the voice page, until the settings dialog hosts it: the page scrolls
// inside, the close button (or Escape, or a click beside it) closes it.
Item {
    id: host
    objectName: "voiceSettingsPage"
    property var voice: null
    property var appState: null
    property var keys: null
    // Set by showAppDialog().
    property var route: null
    property alias tab: tab

    function done(value) {
        if (route)
            route.done(value)
    }

    implicitWidth: Math.min(720, Math.max(360, Window.width - 48))
    implicitHeight: Math.min(760, Math.max(320, Window.height - 80))
    width: implicitWidth
    height: implicitHeight

    Elevation {
        anchors.fill: parent
        radius: Theme.dialogRadius
        depth: 18
        strength: 0.28
    }
    Rectangle {
        anchors.fill: parent
        radius: Theme.dialogRadius
        color: Theme.chat
    }

    VoiceTab {
        id: tab
        x: 24
        y: 24
        width: parent.width - 48
        height: parent.height - 48
        voice: host.voice
        appState: host.appState
        keys: host.keys
    }

    IconAction {
        objectName: "voiceSettingsClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        icon: "qrc:/assets/icons/close.svg"
        tooltip: "Закрыть"
        onTapped: host.done(undefined)
    }
}
