import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A section label above a single-line field. Labels are written in capitals by the caller.
ColumnLayout {
    id: labeled
    property string label: ""
    property alias text: field.text
    property alias field: field
    property string hint: ""
    property bool autofocus: false
    property url prefixIcon
    signal submitted(string text)

    spacing: 8

    Text {
        text: labeled.label
        textFormat: Text.PlainText
        color: Theme.labelColor
        font.pixelSize: 12 * Theme.textScale
        font.weight: Font.Bold
        font.letterSpacing: 0.4
    }
    AppTextField {
        id: field
        Layout.fillWidth: true
        placeholderText: labeled.hint
        prefixIcon: labeled.prefixIcon
        focus: labeled.autofocus
        onAccepted: labeled.submitted(text)
        Component.onCompleted: if (labeled.autofocus) forceActiveFocus()
    }
}
