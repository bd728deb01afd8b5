import QtQuick
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// The theme's text field: filled with "rail", a faint border, an accent border when focused
// and a red one with an error.
TextField {
    id: field
    property bool error: false
    property url prefixIcon

    color: Theme.textStrong
    placeholderTextColor: Theme.controls.hint
    selectionColor: Theme.controls.selection
    selectedTextColor: Theme.textStrong
    font.pixelSize: 15 * Theme.textScale
    leftPadding: prefixIcon.toString() !== "" ? 36 : 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10

    background: Rectangle {
        implicitHeight: 40
        radius: Theme.inputRadius
        color: Theme.controls.fieldFill
        border.width: field.activeFocus ? Theme.controls.focusedBorderWidth : 1
        border.color: field.error ? (field.activeFocus ? Theme.red : Theme.controls.fieldBorderError)
                    : field.activeFocus ? Theme.controls.fieldBorderFocused
                    : field.enabled ? Theme.controls.fieldBorder : "transparent"
    }

    // The style's placeholder reads markup; placeholders will name channels and people.
    Component.onCompleted: {
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (child.textFormat !== undefined)
                child.textFormat = Text.PlainText
        }
    }

    SvgIcon {
        visible: field.prefixIcon.toString() !== ""
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        source: field.prefixIcon
        color: Theme.muted
    }
}
