import QtQuick
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// A selectable chip: "rail" with a "divider" border, "accent" with white text when selected.
AbstractButton {
    id: chip
    property bool selected: false

    leftPadding: 14
    rightPadding: 14
    topPadding: 8
    bottomPadding: 8
    font.pixelSize: 13.5 * Theme.textScale
    font.weight: Font.DemiBold

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    contentItem: Text {
        textFormat: Text.PlainText
        text: chip.text
        font: chip.font
        color: chip.selected ? Theme.controls.chipLabelSelected : Theme.controls.chipLabel
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: Theme.chipRadius
        color: chip.selected ? Theme.controls.chipSelected
             : chip.hovered ? Theme.hover : Theme.controls.chipFill
        border.color: chip.selected ? Theme.controls.chipSelected : Theme.controls.chipBorder
        border.width: 1
    }
}
