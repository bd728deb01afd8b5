import QtQuick
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// The theme's buttons: raised (accent, white text) or, with `flat`, a text button.
Button {
    id: button
    property bool danger: false

    font.pixelSize: 14 * Theme.textScale
    font.weight: Font.DemiBold
    leftPadding: 16
    rightPadding: 16

    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        font: button.font
        color: button.flat ? Theme.text : "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: button.flat ? 64 : 96
        implicitHeight: button.flat ? 40 : 42
        radius: Theme.buttonRadius
        opacity: button.enabled ? 1 : 0.6
        color: button.flat ? (button.hovered ? Theme.hover : "transparent")
             : button.danger ? Theme.red
             : button.hovered ? Theme.accentHover : Theme.accent
    }
}
