import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A server's sounds: the count against the limit, the upload button, the help text and one
// row per sound with a private preview and deletion. Nothing while the server is unknown.
Item {
    id: tab
    objectName: "soundsTab"
    property var appState: null
    property var voice: null
    property real guildId: 0

    SoundListModel {
        id: sounds
        appState: tab.appState
        voice: tab.voice
        guildId: tab.guildId
    }

    function remove(soundId, name) {
        Dialogs.confirm(tab, "Удалить «" + name + "»?", "", "Удалить звук").then(yes => {
            if (yes)
                Widgets.guarded(tab, () => Widgets.wait(sounds.remove(soundId)))
        })
    }

    ColumnLayout {
        anchors.fill: parent
        visible: sounds.guildKnown
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Text {
                Layout.fillWidth: true
                text: sounds.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textStrong
                font.pixelSize: 18 * Theme.textScale
                font.bold: true
            }
            AppButton {
                objectName: "soundsUpload"
                text: "Загрузить звук"
                enabled: sounds.canUpload
                onClicked: Sounds.addSound(tab, tab.appState, tab.voice, tab.guildId)
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: "MP3, WAV, OGG, M4A и другие, до 4 МБ. Звук обрезается до 5 секунд и выравнивается по громкости. Участники голосового канала включают его кнопкой звуковой панели."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.3
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }

        CenteredMessage {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: sounds.count === 0
            title: "Звуков пока нет"
            subtitle: "Загрузите короткий звук — его услышат все в голосовом канале."
        }

        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 12
            visible: sounds.count > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sounds
            delegate: Item {
                id: row
                required property int index
                required property real soundId
                required property string name
                required property string emoji
                required property string duration
                objectName: "soundRow-" + name
                width: list.width
                height: 52

                Rectangle {
                    visible: row.index > 0
                    width: parent.width
                    height: 1
                    color: Theme.divider
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 4
                    anchors.rightMargin: 4
                    spacing: 12
                    Text {
                        Layout.preferredWidth: 28
                        horizontalAlignment: Text.AlignHCenter
                        text: row.emoji
                        textFormat: Text.PlainText
                        font.pixelSize: 22
                    }
                    Text {
                        Layout.fillWidth: true
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textStrong
                        font.pixelSize: 15 * Theme.textScale
                        font.weight: Font.Medium
                    }
                    Text {
                        text: row.duration + "  "
                        textFormat: Text.PlainText
                        color: Theme.muted
                        font.pixelSize: 13 * Theme.textScale
                    }
                    IconAction {
                        objectName: "soundPreview-" + row.name
                        icon: "qrc:/assets/icons/play.svg"
                        tooltip: "Прослушать (только вам)"
                        onTapped: Widgets.guarded(tab, () => Widgets.wait(sounds.preview(row.soundId)))
                    }
                    IconAction {
                        objectName: "soundDelete-" + row.name
                        icon: "qrc:/assets/icons/delete.svg"
                        tooltip: "Удалить"
                        iconColor: Theme.red
                        onTapped: tab.remove(row.soundId, row.name)
                    }
                }
            }
        }
    }
}
