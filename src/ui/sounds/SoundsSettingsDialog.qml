import QtQuick
import Orvell
import Orvell.Base

// A server's sounds tab in a 640×520 dialog, closed with "Закрыть" at the top right.
Item {
    id: dialog
    objectName: "soundsSettingsDialog"
    property var appState: null
    property var voice: null
    property real guildId: 0
    // Set by showAppDialog().
    property var route: null

    implicitWidth: 640
    implicitHeight: 520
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
    SoundsTab {
        anchors.fill: parent
        anchors.margins: 24
        anchors.topMargin: 56
        appState: dialog.appState
        voice: dialog.voice
        guildId: dialog.guildId
    }
    IconAction {
        objectName: "soundsSettingsClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 14
        icon: "qrc:/assets/icons/close.svg"
        tooltip: "Закрыть"
        onTapped: if (dialog.route) dialog.route.done(undefined)
    }
}
