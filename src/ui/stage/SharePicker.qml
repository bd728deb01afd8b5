import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// Chooses a screen or a window and the quality, then starts sharing it. Closes with true once
// the share was asked for.
AppDialog {
    id: dialog
    objectName: "sharePicker"
    property alias voice: picker.voice

    title: "Демонстрация экрана"
    dialogWidth: 720

    SharePickerModel { id: picker }

    function startWith(sourceId) {
        if (picker.start(sourceId))
            dialog.done(true)
    }

    ColumnLayout {
        width: parent.width
        height: 420
        spacing: 12

        Row {
            spacing: 8
            ChoiceChip {
                objectName: "shareScreens"
                text: "Экраны"
                selected: picker.kind === 0
                onClicked: picker.kind = 0
            }
            ChoiceChip {
                objectName: "shareWindows"
                text: "Окна"
                selected: picker.kind === 1
                onClicked: picker.kind = 1
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Spinner {
                anchors.centerIn: parent
                visible: picker.loading
                size: 28
                color: Theme.muted
            }
            Text {
                objectName: "shareMessage"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: picker.errorText !== "" || picker.empty
                text: picker.errorText !== "" ? picker.errorText : "Ничего не найдено"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: picker.errorText !== "" ? Theme.red : Theme.muted
                font.pixelSize: 14 * Theme.textScale
            }
            GridView {
                id: grid
                objectName: "shareSources"
                anchors.fill: parent
                visible: picker.count > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: picker
                cellWidth: (width + 10) / 3
                cellHeight: (cellWidth - 10) / 1.3 + 10
                delegate: Item {
                    id: cell
                    required property string sourceId
                    required property string sourceName
                    required property var thumbnail
                    required property bool hasThumbnail
                    required property bool sourceSelected
                    objectName: "shareSource-" + sourceId
                    width: grid.cellWidth - 10
                    height: grid.cellHeight - 10

                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: tileHover.hovered ? Theme.hover : Theme.input
                        border.width: 2
                        border.color: cell.sourceSelected ? Theme.accent : "transparent"
                    }
                    ShareThumbnail {
                        id: picture
                        x: 8
                        y: 8
                        width: parent.width - 16
                        height: parent.height - 16 - label.height - 6
                        visible: cell.hasThumbnail
                        image: cell.thumbnail
                    }
                    SvgIcon {
                        anchors.centerIn: picture
                        visible: !cell.hasThumbnail
                        width: 40
                        height: 40
                        source: "qrc:/assets/icons/stage_screen.svg"
                        color: Theme.muted
                    }
                    Text {
                        id: label
                        x: 8
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 8
                        width: parent.width - 16
                        text: cell.sourceName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.text
                        font.pixelSize: 12.5 * Theme.textScale
                    }
                    HoverHandler { id: tileHover; cursorShape: Qt.PointingHandCursor }
                    TapHandler {
                        onTapped: picker.select(cell.sourceId)
                        onDoubleTapped: dialog.startWith(cell.sourceId)
                    }
                }
            }
        }

        SectionLabel { text: "КАЧЕСТВО" }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: picker.qualities
                ChoiceChip {
                    required property string qualityName
                    required property string qualityLabel
                    required property bool qualityChosen
                    objectName: "shareQuality-" + qualityName
                    text: qualityLabel
                    selected: qualityChosen
                    onClicked: picker.chooseQuality(qualityName)
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: picker.hint
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 12.5 * Theme.textScale
        }
    }

    actions: [
        AppButton {
            objectName: "shareCancel"
            flat: true
            text: "Отмена"
            onClicked: dialog.done(undefined)
        },
        AppButton {
            objectName: "shareStart"
            text: "Начать демонстрацию"
            enabled: picker.canStart
            onClicked: dialog.startWith("")
        }
    ]
}
