import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// STAND-IN for the search panel: the query, and the close button that clears it.
Rectangle {
    id: search
    objectName: "searchStandIn"
    property var model

    color: Theme.sidebar

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        Text {
            Layout.fillWidth: true
            text: search.model.searchQuery
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textStrong
            font.pixelSize: 15 * Theme.textScale
        }
        IconAction {
            icon: "qrc:/assets/icons/close.svg"
            tooltip: "Закрыть"
            onTapped: search.model.searchQuery = ""
        }
    }
}
