import QtQuick

// One screen of the root view: fades in when shown, fades out and unloads when hidden.
Item {
    id: slot
    property bool shown: false
    property Component component

    anchors.fill: parent
    opacity: shown ? 1 : 0
    visible: opacity > 0
    z: shown ? 1 : 0

    Behavior on opacity {
        NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
    }

    Loader {
        anchors.fill: parent
        active: slot.shown || slot.opacity > 0
        sourceComponent: slot.component
    }
}
