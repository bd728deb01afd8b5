import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The modal frame showAppDialog() opens: a barrier that dismisses on click, and the content
// fading in while it scales from 0.94.
Popup {
    id: route
    property color barrierColor: "#B3000000"
    property var result: undefined
    property Item content: null

    function done(value) {
        result = value
        close()
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    anchors.centerIn: parent
    implicitWidth: content ? content.implicitWidth : 0
    implicitHeight: content ? content.implicitHeight : 0
    background: null

    Overlay.modal: Rectangle {
        color: route.barrierColor
        Accessible.name: "Dismiss"
        Behavior on opacity { NumberAnimation { duration: 180 } }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.of(180); easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.94; to: 1; duration: Motion.of(180); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.of(180); easing.type: Easing.InCubic }
        NumberAnimation { property: "scale"; from: 1; to: 0.94; duration: Motion.of(180); easing.type: Easing.InCubic }
    }
}
