import QtQuick
import Orvell
import Orvell.Base

// The camera while a video note records: a mirrored circle with the time running round it.
Item {
    id: preview
    objectName: "videoNotePreview"
    property var recorder: null

    width: 280
    height: 280
    opacity: 0
    scale: 0.85
    transform: Translate { id: rise; y: 10 }
    Component.onCompleted: entry.start()
    ParallelAnimation {
        id: entry
        NumberAnimation { target: preview; property: "opacity"; to: 1; duration: Motion.of(220); easing.type: Easing.OutCubic }
        NumberAnimation { target: preview; property: "scale"; to: 1; duration: Motion.of(220); easing.type: Easing.OutCubic }
        NumberAnimation { target: rise; property: "y"; to: 0; duration: Motion.of(220); easing.type: Easing.OutCubic }
    }

    Elevation {
        anchors.fill: parent
        radius: width / 2
        depth: 24
        strength: 0.5
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.sidebar
    }
    RoundVideo {
        id: picture
        anchors.centerIn: parent
        width: 270
        height: 270
        mirrored: true
        Component.onCompleted: if (preview.recorder) preview.recorder.attachPreview(picture.output.videoSink)
        Component.onDestruction: if (preview.recorder) preview.recorder.attachPreview(null)
    }
    Spinner {
        anchors.centerIn: parent
        size: 30
        visible: !preview.recorder || !preview.recorder.cameraReady
        color: "white"
    }
    ProgressRing {
        anchors.fill: parent
        lineWidth: 5
        color: Theme.red
        track: "transparent"
        value: preview.recorder ? Math.max(0.0001, preview.recorder.progress) : 0.0001
    }
}
