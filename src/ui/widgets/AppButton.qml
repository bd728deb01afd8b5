import QtQuick
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// The theme's buttons: raised (accent, white text) or, with `flat`, a text button.
Button {
    id: button
    property bool danger: false
    // A flat button's text may carry a meaning, such as red for removal.
    property color textColor: flat ? Theme.text : "white"

    font.pixelSize: 14 * Theme.textScale
    font.weight: Font.DemiBold
    leftPadding: 16
    rightPadding: 16

    // An icon, when given, goes before the text in the text's colour.
    contentItem: Item {
        id: content
        readonly property bool hasIcon: button.icon.source.toString() !== ""
        readonly property real iconSpace: hasIcon ? button.icon.width + 8 : 0
        implicitWidth: iconSpace + label.implicitWidth
        implicitHeight: Math.max(label.implicitHeight, hasIcon ? button.icon.height : 0)
        SvgIcon {
            visible: content.hasIcon
            x: label.x - content.iconSpace
            anchors.verticalCenter: parent.verticalCenter
            width: button.icon.width
            height: button.icon.height
            source: button.icon.source
            color: button.textColor
        }
        Text {
            id: label
            width: Math.min(implicitWidth, content.width - content.iconSpace)
            x: content.iconSpace + (content.width - content.iconSpace - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: button.text
            font: button.font
            color: button.textColor
            elide: Text.ElideRight
        }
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
