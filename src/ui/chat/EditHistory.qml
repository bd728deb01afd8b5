import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The earlier versions of a message, oldest first, and the text it has now.
AppDialog {
    id: dialog
    objectName: "editHistoryDialog"
    property alias appState: view.state
    property alias channelId: view.channelId
    property alias messageId: view.messageId
    // Read by the texts, whose own `view` would hide this one.
    readonly property real guildId: view.guildId

    title: "История изменений"
    dialogWidth: 520

    EditHistoryView { id: view }

    Flickable {
        width: parent.width
        height: Math.min(420, body.implicitHeight)
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: body
            width: parent.width
            spacing: 10

            Item {
                visible: view.loading
                width: parent.width
                height: visible ? 80 : 0
                Spinner { anchors.centerIn: parent }
            }
            Text {
                objectName: "editHistoryError"
                visible: !view.loading && view.error !== ""
                width: parent.width
                text: view.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.red
                font.pixelSize: 14 * Theme.textScale
            }
            Text {
                objectName: "editHistoryNote"
                visible: !view.loading && view.error === "" && view.noEarlier
                width: parent.width
                text: "Прежние версии не сохранились: сообщение изменили до обновления сервера."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.muted
                font.pixelSize: 13 * Theme.textScale
            }
            Repeater {
                model: view.loading || view.error !== "" ? null : view.blocks
                Rectangle {
                    id: block
                    required property string label
                    required property string stamp
                    required property string content
                    required property bool current
                    objectName: "editBlock-" + label
                    width: body.width
                    height: blockColumn.implicitHeight + 24
                    radius: 6
                    color: current ? Theme.selected : Theme.sidebar
                    Column {
                        id: blockColumn
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 4
                        Text {
                            width: parent.width
                            text: block.stamp !== "" ? block.label + " · " + block.stamp : block.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.muted
                            font.pixelSize: 12 * Theme.textScale
                        }
                        MessageText {
                            width: parent.width
                            content: block.content
                            guildId: dialog.guildId
                            baseSize: 14.5
                            lineHeight: 1.35
                        }
                    }
                }
            }
        }
    }

    actions: [
        AppButton { objectName: "editHistoryClose"; text: "Закрыть"; onClicked: dialog.done(undefined) }
    ]
}
