import QtQuick
import QtMultimedia
import Orvell
import Orvell.Base

// The chosen camera as others would see it (mirrored, as the stage shows one's own camera),
// only after the user asks: opening a camera lights its lamp.
Rectangle {
    id: preview
    objectName: "cameraPreview"
    property var settings: null

    height: width * 9 / 16
    radius: 8
    color: "black"

    Loader {
        anchors.fill: parent
        anchors.margins: 1
        active: preview.settings !== null && preview.settings.previewOn
        visible: active
        sourceComponent: VideoOutput {
            id: output
            objectName: "cameraPreviewVideo"
            fillMode: VideoOutput.PreserveAspectCrop
            transform: Scale {
                origin.x: output.width / 2
                xScale: -1
            }
            Component.onCompleted: preview.settings.attachPreview(output.videoSink)
            Component.onDestruction: if (preview.settings) preview.settings.detachPreview(output.videoSink)
        }
    }

    Spinner {
        anchors.centerIn: parent
        visible: preview.settings !== null && preview.settings.previewOn
                 && !preview.settings.previewReady
        size: 24
        color: "white"
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 24
        spacing: 10
        visible: preview.settings !== null && !preview.settings.previewOn

        Text {
            width: parent.width
            visible: preview.settings !== null && preview.settings.previewError !== ""
            text: preview.settings ? preview.settings.previewError : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.red
            font.pixelSize: 13 * Theme.textScale
        }
        AppButton {
            objectName: "cameraPreviewStart"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Проверить видео"
            onClicked: preview.settings.setPreviewOn(true)
        }
    }

    AppButton {
        objectName: "cameraPreviewStop"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        visible: preview.settings !== null && preview.settings.previewOn
        text: "Остановить"
        onClicked: preview.settings.setPreviewOn(false)
    }
}
