import QtQuick
import QtQuick.Dialogs
import QtCore
import Orvell
import Orvell.Base

// A file that is not shown inline: its icon or thumbnail, name, size and a download with
// progress.
Rectangle {
    id: card
    objectName: "fileCard"
    required property var attachment
    required property var state
    readonly property string fileId: attachment.id || ""
    readonly property var progress: Attachments.active[fileId]
    readonly property bool downloading: progress !== undefined
    readonly property string ext: Attachments.extension(attachment.filename || "")

    // 6 above, like every part of a message body.
    height: 68 + 6
    color: "transparent"

    Rectangle {
        y: 6
        width: parent.width
        height: 68
        radius: 8
        color: Theme.sidebar
        border.color: Theme.rail

        Rectangle {
            id: icon
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            radius: 8
            clip: true
            color: Attachments.typeColor(card.attachment, Theme.accent)
            AuthImage {
                visible: card.attachment.image === true || card.attachment.hasPoster === true
                anchors.fill: parent
                fileId: visible ? card.fileId : ""
                round: false
                widthHint: 96
            }
            SvgIcon {
                visible: card.attachment.image !== true && card.attachment.hasPoster === true
                anchors.centerIn: parent
                width: 24
                height: 24
                source: "qrc:/assets/icons/play.svg"
                color: "white"
            }
            Text {
                visible: card.attachment.image !== true && card.attachment.hasPoster !== true
                         && card.ext !== ""
                anchors.centerIn: parent
                text: card.ext
                textFormat: Text.PlainText
                color: "white"
                font.bold: true
                font.pixelSize: (card.ext.length < 4 ? 13 : 11) * Theme.textScale
            }
            SvgIcon {
                visible: card.attachment.image !== true && card.attachment.hasPoster !== true
                         && card.ext === ""
                anchors.centerIn: parent
                width: 24
                height: 24
                source: "qrc:/assets/icons/document.svg"
                color: "white"
            }
        }

        Column {
            anchors.left: icon.right
            anchors.leftMargin: 12
            anchors.right: download.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "fileName"
                width: parent.width
                text: card.attachment.filename || ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Theme.link
                font.pixelSize: 15 * Theme.textScale
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: card.saveFile() }
            }
            Text {
                objectName: "fileDetails"
                width: parent.width
                text: card.downloading ? Attachments.progressText(card.attachment, card.progress)
                                       : Attachments.details(card.attachment)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.muted
                font.pixelSize: 12 * Theme.textScale
            }
            Rectangle {
                objectName: "fileProgress"
                visible: card.downloading
                width: parent.width
                height: 3
                radius: 2
                color: Theme.rail
                Rectangle {
                    width: parent.width * (card.downloading ? card.progress : 0)
                    height: parent.height
                    radius: 2
                    color: Theme.accent
                }
            }
        }

        IconAction {
            id: download
            objectName: "fileDownload"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: !card.downloading
            icon: "qrc:/assets/icons/download.svg"
            tooltip: "Скачать"
            onTapped: card.saveFile()
        }
    }

    function saveFile() {
        if (card.downloading)
            return
        saveDialog.selectedFile = StandardPaths.writableLocation(StandardPaths.DownloadLocation)
                + "/" + encodeURIComponent(Attachments.saveName(card.attachment.filename || ""))
        saveDialog.open()
    }

    // The outcome of a save started here, while this is still on screen.
    property string _saving: ""
    Connections {
        target: Attachments
        function onFinished(id, ok, text) {
            if (id === card._saving) {
                card._saving = ""
                Widgets.showSnack(card, text)
            }
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        fileMode: FileDialog.SaveFile
        onAccepted: {
            card._saving = card.fileId
            Attachments.save(card.state, card.attachment, selectedFile)
        }
    }
}
