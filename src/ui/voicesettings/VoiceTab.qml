import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The voice page of the settings: devices, input mode, microphone processing, video codec and
// data saver. Every change is stored and handed to a running session by the model.
Flickable {
    id: page
    objectName: "voiceTab"
    property var voice: null
    property var appState: null
    property var keys: null
    property alias model: settings

    contentWidth: width
    contentHeight: column.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        width: 6
        contentItem: Rectangle { implicitWidth: 6; radius: 3; color: Theme.controls.scrollThumb }
    }

    VoiceSettingsModel {
        id: settings
        voice: page.voice
        state: page.appState
        keys: page.keys
    }
    // The lists are asked for when the page opens.
    Component.onCompleted: settings.reload()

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
                Layout.fillWidth: true
                text: card.title
                wrapMode: Text.Wrap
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

    // A title and a note beside a switch; `name` is the switch's object name.
    component SwitchRow: RowLayout {
        id: row
        property string title: ""
        property string note: ""
        property string name: ""
        property bool checked: false
        signal toggled(bool on)
        width: parent ? parent.width : 0
        spacing: 12

        ColumnLayout {
            // Takes what the switch leaves, not its own text's length.
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 2
            opacity: row.enabled ? 1 : 0.5
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: row.title
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: row.note
                wrapMode: Text.Wrap
                color: Theme.muted
                font.pixelSize: 13 * Theme.textScale
            }
        }
        AppSwitch {
            objectName: row.name
            checked: row.checked
            onToggled: row.toggled(checked)
        }
    }

    // A radio choice of the input mode: the mark, a title and an optional note.
    component ModeChoice: Rectangle {
        id: choice
        property string title: ""
        property string note: ""
        property bool checked: false
        signal chosen()
        width: parent ? parent.width : 0
        implicitHeight: choiceRow.implicitHeight + 20
        radius: 8
        color: choice.checked ? Theme.selected : tap.containsMouse ? Theme.hover : "transparent"

        RowLayout {
            id: choiceRow
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 12
            RadioMark {
                Layout.alignment: Qt.AlignVCenter
                checked: choice.checked
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: choice.title
                    wrapMode: Text.Wrap
                    color: Theme.textStrong
                    font.pixelSize: 14 * Theme.textScale
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    visible: choice.note !== ""
                    text: choice.note
                    wrapMode: Text.Wrap
                    color: Theme.muted
                    font.pixelSize: 13 * Theme.textScale
                }
            }
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: choice.chosen()
        }
    }

    ColumnLayout {
        id: column
        width: page.width
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: page.width
            Layout.rightMargin: 40 // the host's close button
            spacing: 6
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: "Голос и звук"
                wrapMode: Text.Wrap
                color: Theme.textStrong
                font.pixelSize: 22 * Theme.textScale
                font.bold: true
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Устройства, микрофон и качество видео в звонках."
                color: Theme.muted
                font.pixelSize: 14 * Theme.textScale
            }
        }

        Card {
            objectName: "devicesCard"
            title: "Устройства"
            description: "Микрофон, динамики и камера для звонков."
            Column {
                width: parent.width
                spacing: 16

                Spinner {
                    objectName: "devicesLoading"
                    visible: settings.loading
                    size: 24
                    color: Theme.muted
                }
                Text {
                    objectName: "devicesError"
                    width: parent.width
                    visible: !settings.loading && settings.loadFailed
                    textFormat: Text.PlainText
                    text: "Не удалось получить список устройств: " + settings.loadError
                    wrapMode: Text.Wrap
                    color: Theme.red
                    font.pixelSize: 14 * Theme.textScale
                }
                Column {
                    width: parent.width
                    spacing: 16
                    visible: !settings.loading && !settings.loadFailed

                    Row {
                        id: audioRow
                        width: parent.width
                        spacing: 16
                        DevicePicker {
                            objectName: "devicePicker-input"
                            width: (audioRow.width - audioRow.spacing) / 2
                            label: "МИКРОФОН"
                            devices: settings.inputs
                            selectedIndex: settings.inputIndex
                            onChosen: row => Widgets.guarded(page, () => Widgets.wait(settings.chooseDevice("input", row)))
                        }
                        DevicePicker {
                            objectName: "devicePicker-output"
                            width: (audioRow.width - audioRow.spacing) / 2
                            label: "ДИНАМИКИ"
                            devices: settings.outputs
                            selectedIndex: settings.outputIndex
                            onChosen: row => Widgets.guarded(page, () => Widgets.wait(settings.chooseDevice("output", row)))
                        }
                    }
                    Row {
                        spacing: audioRow.spacing
                        DevicePicker {
                            objectName: "devicePicker-camera"
                            width: (audioRow.width - audioRow.spacing) / 2
                            label: "КАМЕРА"
                            devices: settings.cameras
                            selectedIndex: settings.cameraIndex
                            onChosen: row => Widgets.guarded(page, () => Widgets.wait(settings.chooseDevice("camera", row)))
                        }
                        CameraPreview {
                            width: (audioRow.width - audioRow.spacing) / 2
                            settings: settings
                        }
                    }
                }

                AbstractButton {
                    id: refresh
                    objectName: "refreshDevices"
                    leftPadding: 8
                    rightPadding: 10
                    topPadding: 6
                    bottomPadding: 6
                    onClicked: settings.reload()

                    HoverHandler { cursorShape: Qt.PointingHandCursor }

                    contentItem: Row {
                        spacing: 6
                        SvgIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            source: "qrc:/assets/icons/refresh.svg"
                            color: Theme.link
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: "Обновить список устройств"
                            color: Theme.link
                            font.pixelSize: 14 * Theme.textScale
                            font.weight: Font.DemiBold
                        }
                    }
                    background: Rectangle {
                        radius: 8
                        color: refresh.hovered ? Theme.hover : "transparent"
                    }
                }
            }
        }

        Card {
            objectName: "inputModeCard"
            // Without global keys push-to-talk could never open the microphone.
            visible: settings.keysSupported
            title: "Режим ввода"
            description: "Выберите, как микрофон должен передавать ваш голос."
            Column {
                width: parent.width
                spacing: 6

                ModeChoice {
                    objectName: "inputMode-voice"
                    title: "Активация по голосу"
                    checked: !settings.pttEnabled
                    onChosen: settings.setPttEnabled(false)
                }
                ModeChoice {
                    objectName: "inputMode-ptt"
                    title: "Нажать, чтобы говорить"
                    note: "Работает, даже когда открыта игра."
                    checked: settings.pttEnabled
                    onChosen: settings.setPttEnabled(true)
                }
                Loader {
                    active: settings.keysSupported && settings.pttEnabled
                    visible: active
                    x: 10
                    height: active ? 52 : 0
                    sourceComponent: PttKeyBinder {
                        y: 16
                        keys: page.keys
                        appState: page.appState
                        onKeyChosen: settings.refreshPtt()
                    }
                }
            }
        }

        Card {
            objectName: "processingCard"
            title: "Обработка микрофона"
            description: "Улучшите разборчивость голоса или отключите обработку для музыки."
            Column {
                width: parent.width
                spacing: 16

                SwitchRow {
                    name: "musicMode"
                    title: "Режим «Музыка»"
                    note: "Opus 128 кбит/с без обработки. Обычный режим использует 64 кбит/с и фильтры голоса."
                    checked: settings.musicMode
                    onToggled: on => settings.setMusicMode(on)
                }
                Rectangle { width: parent.width; height: 1; color: Theme.divider }
                SwitchRow {
                    name: "noiseSuppression"
                    title: "Шумоподавление"
                    note: "Убирает гул, клавиатуру и вентилятор."
                    checked: settings.noiseSuppression
                    enabled: settings.processingEnabled
                    onToggled: on => settings.setNoiseSuppression(on)
                }
                SwitchRow {
                    name: "echoCancellation"
                    title: "Эхоподавление"
                    note: "Помогает, если слушаете звук через динамики."
                    checked: settings.echoCancellation
                    enabled: settings.processingEnabled
                    onToggled: on => settings.setEchoCancellation(on)
                }
                SwitchRow {
                    name: "autoGainControl"
                    title: "Автоматическая громкость"
                    note: "Выравнивает громкость микрофона."
                    checked: settings.autoGainControl
                    enabled: settings.processingEnabled
                    onToggled: on => settings.setAutoGainControl(on)
                }
            }
        }

        Card {
            objectName: "videoCard"
            title: "Видео и демонстрация экрана"
            description: "Выберите видеокодек. Разрешение и частоту кадров для экрана можно задать при запуске демонстрации."
            Column {
                width: parent.width
                spacing: 16

                Column {
                    width: parent.width
                    spacing: 8
                    Text {
                        textFormat: Text.PlainText
                        text: "Видеокодек"
                        color: Theme.text
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: settings.codecChoices
                            ChoiceChip {
                                required property string codecLabel
                                required property string codecValue
                                objectName: "codec-" + codecValue
                                text: codecLabel
                                selected: settings.codec === codecValue
                                onClicked: settings.setCodec(codecValue)
                            }
                        }
                    }
                }
                Rectangle { width: parent.width; height: 1; color: Theme.divider }
                SwitchRow {
                    name: "dataSaver"
                    title: "Экономия трафика"
                    note: "Для слабого интернета: чужие камеры в низком качестве, демонстрации экрана не выше 720p."
                    checked: settings.dataSaver
                    onToggled: on => settings.setDataSaver(on)
                }
                RowLayout {
                    objectName: "fpsInfo"
                    width: parent.width
                    spacing: 8
                    SvgIcon {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        source: settings.supports120Fps ? "qrc:/assets/icons/check_circle.svg"
                                                        : "qrc:/assets/icons/info.svg"
                        color: settings.supports120Fps ? Theme.green : Theme.muted
                    }
                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: settings.fpsInfoText
                        wrapMode: Text.Wrap
                        color: Theme.muted
                        font.pixelSize: 13 * Theme.textScale
                    }
                }
            }
        }
    }
}
