import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The toast itself: centred, 28 above the bottom, closing by itself or when clicked.
Popup {
    id: toast
    property int toastId: 0
    property string message: ""
    signal finished()

    parent: Overlay.overlay
    z: 1000 // above every dialog
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 0
    x: Math.round((parent ? parent.width - width : 0) / 2)
    y: (parent ? parent.height : 0) - height - 28 + slide
    width: Math.min(label.implicitWidth + 32, 560, parent ? parent.width - 32 : 560)

    // Entry offset: 40 % of its own height below its place.
    property real slide: 0

    Connections {
        target: Kit
        function onSnackExpired(id) {
            if (id === toast.toastId)
                toast.close()
        }
    }

    // A fixed duration: the toast is the one message that must be noticed.
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutCubic }
        NumberAnimation { property: "slide"; from: toast.height * 0.4; to: 0; duration: 180; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 180; easing.type: Easing.InCubic }
        NumberAnimation { property: "slide"; from: 0; to: toast.height * 0.4; duration: 180; easing.type: Easing.InCubic }
    }
    onClosed: finished()

    background: Item {
        Elevation { anchors.fill: parent; radius: 8; depth: 10 }
        Rectangle { anchors.fill: parent; radius: 8; color: Theme.tooltip }
    }
    contentItem: Text {
        id: label
        text: toast.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "#F2F3F5"
        font.pixelSize: 14 * Theme.textScale
        lineHeight: 1.35
        leftPadding: 16
        rightPadding: 16
        topPadding: 10
        bottomPadding: 10

        TapHandler { onTapped: toast.close() }
    }
}
