import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The results of one search in a server, at the right of the chat. Every query starts afresh;
// more pages load on request. A tap on a result opens it in its channel; the panel stays.
Rectangle {
    id: panel
    objectName: "searchPanel"
    property var appState: null
    property real guildId: 0
    property string query: ""
    signal closeRequested()

    implicitWidth: 420
    color: Theme.sidebar

    SearchResultsModel {
        id: results
        state: panel.appState
        guildId: panel.guildId
        query: panel.query
    }

    Rectangle {
        id: header
        width: parent.width
        height: 48
        color: Theme.rail

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8
            Text {
                objectName: "searchHeader"
                Layout.fillWidth: true
                text: results.caption
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textStrong
                font.pixelSize: 15 * Theme.textScale
                font.bold: true
            }
            IconAction {
                objectName: "searchClose"
                icon: "qrc:/assets/icons/close.svg"
                tooltip: "Закрыть поиск"
                onTapped: panel.closeRequested()
            }
        }
    }

    Item {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        CenteredMessage {
            anchors.fill: parent
            visible: results.error !== ""
            icon: "qrc:/assets/icons/cloud_off.svg"
            title: "Ошибка поиска"
            subtitle: results.error
        }
        CenteredMessage {
            anchors.fill: parent
            visible: results.error === "" && !results.loading && results.count === 0
            icon: "qrc:/assets/icons/search.svg"
            title: "Ничего не найдено"
            subtitle: "Попробуйте другое слово."
        }
        ListView {
            id: list
            objectName: "searchResults"
            anchors.fill: parent
            anchors.margins: 12
            visible: results.error === "" && results.count > 0
            clip: true
            spacing: 8
            boundsBehavior: Flickable.StopAtBounds
            model: results
            delegate: ResultCard {
                required property real messageId
                required property var card
                required property string channelLabel
                width: list.width
                message: card
                label: channelLabel
                onTapped: results.open(messageId)
            }
            footer: Item {
                width: list.width
                height: results.hasMore ? 52 : 0
                visible: results.hasMore
                Spinner {
                    anchors.centerIn: parent
                    visible: results.loading
                    size: 20
                    color: Theme.muted
                }
                AppButton {
                    objectName: "searchMore"
                    anchors.centerIn: parent
                    visible: !results.loading
                    flat: true
                    text: "Показать ещё"
                    onClicked: results.loadMore()
                }
            }
        }
    }
}
