import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// STAND-IN for the message list and the composer: the open channel's name, live.
Rectangle {
    id: view
    objectName: "channelViewStandIn"
    property var model

    color: Theme.chat

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Item { Layout.fillHeight: true }
        Text {
            objectName: "channelViewTitle"
            Layout.fillWidth: true
            text: (view.model.homeSelected ? "" : "#") + view.model.selectedChannelName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textStrong
            font.pixelSize: 28 * Theme.textScale
            font.bold: true
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            radius: 8
            color: Theme.input
            Text {
                anchors.fill: parent
                anchors.leftMargin: 14
                verticalAlignment: Text.AlignVCenter
                text: "Написать " + (view.model.homeSelected ? "" : "#") + view.model.selectedChannelName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.faint
                font.pixelSize: 15 * Theme.textScale
            }
        }
    }
}
