import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The appearance page of the settings: theme, interface scale, motion and video autoplay.
Flickable {
    id: page
    objectName: "appearanceTab"
    property var appearance: Theme.appearance

    contentWidth: width
    contentHeight: column.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        width: 6
        contentItem: Rectangle { implicitWidth: 6; radius: 3; color: Theme.controls.scrollThumb }
    }

    component Card: Rectangle {
        id: card
        property string title: ""
        property string description: ""
        default property alias body: cardBody.data
        Layout.fillWidth: true
        Layout.maximumWidth: page.width
        implicitHeight: cardColumn.implicitHeight + 32
        radius: 12
        color: Theme.panel
        border.color: Theme.divider
        border.width: 1

        ColumnLayout {
            id: cardColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 4
            Text {
                textFormat: Text.PlainText
                text: card.title
                color: Theme.textStrong
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.description
                wrapMode: Text.Wrap
                color: Theme.muted
                font.pixelSize: 13 * Theme.textScale
            }
            Item {
                id: cardBody
                Layout.fillWidth: true
                Layout.topMargin: 12
                implicitHeight: childrenRect.height
            }
        }
    }

    component ThemeTile: Item {
        id: tile
        property bool light: false
        property string label: ""
        readonly property bool active: page.appearance ? page.appearance.light === light : Theme.isLight === light
        implicitHeight: preview.height + 40

        Rectangle {
            id: preview
            width: parent.width
            height: 90
            radius: 10
            color: tile.light ? "#FFFFFF" : "#313338"
            border.width: 2
            border.color: tile.active ? Theme.accent : Theme.divider
            Behavior on border.color { ColorAnimation { duration: 150 } }

            Rectangle {
                x: 2; y: 2
                width: 40
                height: parent.height - 4
                radius: 8
                color: tile.light ? "#F2F3F5" : "#2B2D31"
            }
            Column {
                x: 54
                y: 18
                spacing: 10
                Repeater {
                    model: [0.8, 0.55, 0.7]
                    Rectangle {
                        required property real modelData
                        width: (preview.width - 66) * modelData
                        height: 8
                        radius: 4
                        color: tile.light ? "#D7D9DC" : "#4E5058"
                    }
                }
            }
        }
        Row {
            anchors.top: preview.bottom
            anchors.topMargin: 12
            spacing: 8
            RadioMark { checked: tile.active; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: tile.label
                color: Theme.text
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.DemiBold
            }
        }
        TapHandler {
            onTapped: if (page.appearance) page.appearance.setLight(tile.light)
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    ColumnLayout {
        id: column
        width: page.width
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: page.width
            spacing: 6
            Text {
                textFormat: Text.PlainText
                text: "Внешний вид"
                color: Theme.textStrong
                font.pixelSize: 22 * Theme.textScale
                font.bold: true
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Настройте тему, масштаб и движение интерфейса."
                color: Theme.muted
                font.pixelSize: 14 * Theme.textScale
            }
        }

        Card {
            title: "Тема"
            description: "Выберите цветовую схему приложения."
            RowLayout {
                width: parent.width
                spacing: 12
                ThemeTile { Layout.fillWidth: true; Layout.preferredWidth: 1; light: false; label: "Тёмная" }
                ThemeTile { Layout.fillWidth: true; Layout.preferredWidth: 1; light: true; label: "Светлая" }
            }
        }

        Card {
            title: "Масштаб интерфейса"
            description: "Меняет размер текста, значков и элементов управления."
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: page.appearance ? page.appearance.scaleChoices : []
                    ChoiceChip {
                        required property real modelData
                        text: page.appearance.scaleLabel(modelData)
                        selected: page.appearance.sameScale(modelData, page.appearance.scale)
                        onClicked: page.appearance.setScale(modelData)
                    }
                }
            }
        }

        Card {
            title: "Движение"
            description: "Уменьшите анимацию переходов и появления элементов."
            RowLayout {
                width: parent.width
                ColumnLayout {
                    // Takes what the switch leaves, not its own text's length.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        text: "Уменьшить движение"
                        color: Theme.text
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: "Отключает анимации появления, перехода и подсветки."
                        wrapMode: Text.Wrap
                        color: Theme.muted
                        font.pixelSize: 13 * Theme.textScale
                    }
                }
                AppSwitch {
                    checked: page.appearance ? page.appearance.reduceMotion : false
                    enabled: page.appearance !== null
                    onToggled: page.appearance.setReduceMotion(checked)
                }
            }
        }

        Card {
            title: "Видео в чате"
            description: "Короткие видео до 10 МБ сами начинают играть без звука, когда видны на экране."
            RowLayout {
                width: parent.width
                ColumnLayout {
                    // Takes what the switch leaves, not its own text's length.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        text: "Автовоспроизведение видео"
                        color: Theme.text
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: "Выключите, чтобы экономить трафик: видео будет запускаться по нажатию."
                        wrapMode: Text.Wrap
                        color: Theme.muted
                        font.pixelSize: 13 * Theme.textScale
                    }
                }
                AppSwitch {
                    checked: page.appearance ? page.appearance.autoplayVideo : false
                    enabled: page.appearance !== null
                    onToggled: page.appearance.setAutoplayVideo(checked)
                }
            }
        }
    }
}
