import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A panel of a settings page: a title, a description and its controls below them.
Rectangle {
    id: card
    property string title: ""
    property string description: ""
    default property alias content: body.data

    Layout.fillWidth: true
    Layout.bottomMargin: 14
    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: Theme.panel
    border.color: Theme.divider
    border.width: 1

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 0
        Text {
            Layout.fillWidth: true
            text: card.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textStrong
            font.pixelSize: 15 * Theme.textScale
            font.bold: true
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: card.description !== ""
            text: card.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.4
            color: Theme.muted
            font.pixelSize: 12.5 * Theme.textScale
        }
        Item {
            id: body
            Layout.fillWidth: true
            Layout.topMargin: 14
            implicitHeight: childrenRect.height
        }
    }
}
