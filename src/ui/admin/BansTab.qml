import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The server's banned users with the reason, as last asked from the service, and the unban.
Item {
    id: page
    objectName: "bansTab"
    property var appState: null
    property real guildId: 0

    BanListModel {
        id: bans
        appState: page.appState
        guildId: page.guildId
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SettingsTitle { title: "Баны" }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: bans.count === 0 || bans.error !== ""

            Spinner {
                anchors.centerIn: parent
                visible: bans.loading && !bans.loaded
            }
            Text {
                objectName: "bansError"
                anchors.centerIn: parent
                width: parent.width
                visible: !bans.loading && bans.error !== ""
                horizontalAlignment: Text.AlignHCenter
                text: bans.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.muted
                font.pixelSize: 14 * Theme.textScale
            }
            CenteredMessage {
                objectName: "bansEmpty"
                anchors.fill: parent
                visible: bans.loaded && bans.count === 0 && bans.error === ""
                icon: "qrc:/assets/icons/gavel.svg"
                title: "Никто не забанен"
            }
        }

        ListView {
            id: list
            objectName: "banList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: bans.count > 0 && bans.error === ""
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: bans
            delegate: Item {
                id: row
                required property real userId
                required property string name
                required property var user
                required property string reason
                objectName: "ban-" + name
                width: list.width
                height: 60

                RowLayout {
                    anchors.fill: parent
                    anchors.rightMargin: 4
                    spacing: 12
                    Avatar {
                        size: 36
                        user: row.user
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: row.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textStrong
                            font.pixelSize: 15 * Theme.textScale
                            font.weight: Font.DemiBold
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.reason
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.muted
                            font.pixelSize: 13 * Theme.textScale
                        }
                    }
                    AppButton {
                        objectName: "unban-" + row.name
                        flat: true
                        text: "Разбанить"
                        onClicked: Widgets.guarded(page, () => Widgets.wait(bans.unban(row.userId)))
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 0.5
                    color: Theme.divider
                }
            }
        }
    }
}
