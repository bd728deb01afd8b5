import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A settings page's title with an optional element on its right (a page's main action), and
// the page's usual space below it.
Item {
    id: titleRow
    property string title: ""
    // Placed 12 to the right of the title, vertically centred.
    default property alias trailing: trailingHolder.data

    Layout.fillWidth: true
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 16

    RowLayout {
        id: row
        width: parent.width
        spacing: 12
        Text {
            objectName: "settingsTitle"
            Layout.fillWidth: true
            text: titleRow.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            lineHeight: 1.2
            color: Theme.textStrong
            font.pixelSize: 24 * Theme.textScale
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.name: titleRow.title
        }
        Item {
            id: trailingHolder
            visible: children.length > 0
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
