import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A field of the sign-in card: the section label, 8 of space, and the text box (text 16).
ColumnLayout {
    id: labeled
    property string label: ""
    property alias text: box.text
    property alias field: box
    property string hint: ""
    property bool password: false
    signal submitted()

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
        id: box
        Layout.fillWidth: true
        placeholderText: labeled.hint
        color: Theme.textStrong
        font.pixelSize: 16 * Theme.textScale
        echoMode: labeled.password ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        onAccepted: labeled.submitted()
    }
}
