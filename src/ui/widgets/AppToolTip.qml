import QtQuick
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// The theme's tooltip: "tooltip" background, 13 semi-bold "textStrong" text, after 350 ms.
ToolTip {
    id: tip
    delay: Theme.controls.tooltipDelay
    padding: 8
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        color: Theme.controls.tooltipText
        font.pixelSize: 13 * Theme.textScale
        font.weight: Font.DemiBold
    }
    background: Rectangle {
        radius: Theme.tooltipRadius
        color: Theme.tooltip
    }
}
