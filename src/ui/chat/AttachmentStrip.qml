import QtQuick
import QtQuick.Shapes
import Orvell
import Orvell.Base

// The files of the next message, each uploading as soon as it is queued: a row of cards with
// their progress, then the compress toggle and how far the uploads are.
Column {
    id: strip
    objectName: "attachmentStrip"
    required property var queue
    property bool compress: true
    signal compressToggled()

    visible: queue.count > 0
    spacing: 0
    topPadding: visible ? 10 : 0

    ListView {
        id: cards
        x: 10
        width: parent.width - 20
        height: strip.visible ? 168 : 0
        orientation: ListView.Horizontal
        spacing: 10
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: strip.queue
        delegate: Rectangle {
            id: card
            required property int index
            required property int key
            required property string name
            required property string state
            required property double progress
            required property bool hasPreview
            required property var preview
            required property bool isVideo
            required property string posterId
            required property string detail
            objectName: "attachment-" + name
            width: 150
            height: 168
            radius: 8
            color: Theme.sidebar

            Item {
                id: picture
                x: 8
                y: 8
                width: parent.width - 16
                height: 112
                LocalImage {
                    anchors.fill: parent
                    visible: card.hasPreview
                    image: card.preview
                    radius: 6
                }
                AuthImage {
                    anchors.fill: parent
                    visible: !card.hasPreview && card.posterId !== ""
                    fileId: card.posterId
                    round: false
                    widthHint: 300
                }
                SvgIcon {
                    visible: !card.hasPreview && card.posterId !== ""
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    source: "qrc:/assets/icons/play.svg"
                    color: "white"
                }
                SvgIcon {
                    visible: !card.hasPreview && card.posterId === ""
                    anchors.centerIn: parent
                    width: 56
                    height: 56
                    source: card.isVideo ? "qrc:/assets/icons/film.svg"
                                         : "qrc:/assets/icons/document.svg"
                    color: Theme.muted
                }
                // The upload's veil and ring.
                Rectangle {
                    anchors.fill: parent
                    visible: card.state === "uploading"
                    radius: 6
                    color: Qt.rgba(0, 0, 0, 0.4)
                    ProgressRing {
                        anchors.centerIn: parent
                        anchors.verticalCenterOffset: -8
                        width: 44
                        height: 44
                        value: card.progress
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: parent.verticalCenter
                        anchors.topMargin: 20
                        text: Math.round(card.progress * 100) + "%"
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 12 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                }
            }
            Text {
                id: nameLine
                x: 8
                anchors.top: picture.bottom
                anchors.topMargin: 6
                width: parent.width - 16
                text: card.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Theme.text
                font.pixelSize: 12 * Theme.textScale
            }
            Text {
                objectName: "attachmentDetail"
                x: 8
                anchors.top: nameLine.bottom
                anchors.topMargin: 2
                width: parent.width - 16
                text: card.detail
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: card.state === "failed" ? Theme.red : Theme.muted
                font.pixelSize: 11 * Theme.textScale
            }
            IconAction {
                objectName: "attachmentRemove"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 2
                padding: 4
                radius: 8
                iconSize: 16
                icon: card.state === "uploading" ? "qrc:/assets/icons/close.svg"
                                                 : "qrc:/assets/icons/delete.svg"
                iconColor: Theme.red
                tooltip: card.state === "uploading" ? "Отменить загрузку" : "Убрать"
                onTapped: strip.queue.remove(card.index)
            }
        }
    }

    Item {
        width: parent.width
        height: strip.visible ? 30 : 0
        Row {
            id: compressToggle
            objectName: "compressToggle"
            visible: strip.queue.anyMedia
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            SvgIcon {
                width: 18
                height: 18
                source: strip.compress ? "qrc:/assets/icons/check_box.svg"
                                       : "qrc:/assets/icons/check_box_empty.svg"
                color: strip.compress ? Theme.accent : Theme.muted
            }
            Text {
                text: "Сжать фото"
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 12.5 * Theme.textScale
            }
            HoverHandler { id: toggleHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: strip.compressToggled() }
            AppToolTip {
                visible: toggleHover.hovered
                text: strip.compress ? "Фото уменьшатся до 2560 px и отправятся быстрее"
                                     : "Фото и видео уйдут файлами в исходном качестве"
            }
        }
        Text {
            objectName: "stripFooter"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: strip.queue.footer
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 12 * Theme.textScale
        }
    }
}
