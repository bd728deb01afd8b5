import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The heading a settings page begins with: a title and a short description, 20 of space below.
ColumnLayout {
    id: heading
    property string title: ""
    property string description: ""

    Layout.fillWidth: true
    spacing: 6

    Text {
        Layout.fillWidth: true
        text: heading.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.2
        color: Theme.textStrong
        font.pixelSize: 24 * Theme.textScale
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: heading.title
    }
    Text {
        Layout.fillWidth: true
        Layout.bottomMargin: 20
        visible: heading.description !== ""
        text: heading.description
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.45
        color: Theme.muted
        font.pixelSize: 13.5 * Theme.textScale
    }
}
