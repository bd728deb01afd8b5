import QtQuick
import Orvell
import Orvell.Base

// A raised button that, while busy, shows an 18-pixel white spinner in place of its label
// (keeping its width) and cannot be pressed.
AppButton {
    id: button
    property bool busy: false

    enabled: !busy

    Binding {
        target: button.contentItem
        property: "opacity"
        value: button.busy ? 0 : 1
    }
    Spinner {
        anchors.centerIn: parent
        visible: button.busy
        size: 18
        color: "white"
    }
}
