import QtQuick
import QtMultimedia
import Orvell
import Orvell.Base

// A video page of the media viewer: the poster with a spinner until the file is here, then the
// video with its controls. Plays while its page is current; Space toggles it.
Item {
    id: page
    objectName: "viewerVideo"
    required property var state
    required property var attachment
    required property bool active
    required property int toggles
    signal closeRequested()

    readonly property real aspect: attachment.width > 0 && attachment.height > 0
                                   ? attachment.width / attachment.height : 16 / 9
    readonly property bool ready: player.mediaStatus === MediaPlayer.LoadedMedia
                                  || player.mediaStatus === MediaPlayer.BufferedMedia
                                  || player.mediaStatus === MediaPlayer.EndOfMedia
                                  || player.isPlaying

    MediaSource {
        id: fileSource
        state: page.state
        attachment: page.attachment
        active: true
        onErrorChanged: if (error !== "")
            console.debug("viewer video " + page.attachment.id + ": " + error)
    }

    MediaPlayer {
        id: player
        // Qt 6.4 has no "playing" property yet.
        readonly property bool isPlaying: playbackState === MediaPlayer.PlayingState
        source: fileSource.url
        audioOutput: AudioOutput { id: sound; volume: 1 }
        videoOutput: output
        onSourceChanged: if (player.source.toString() !== "" && page.active)
            page.play()
        onErrorOccurred: (error, text) => console.debug("viewer video " + page.attachment.id + ": " + text)
    }

    onActiveChanged: {
        if (!active)
            player.pause()
        else if (player.source.toString() !== "")
            play()
    }
    onTogglesChanged: if (active)
        toggle()

    function play() {
        NowPlaying.player = player
        player.play()
    }
    function toggle() {
        if (player.isPlaying) {
            player.pause()
            return
        }
        if (player.duration > 0 && player.position >= player.duration)
            player.position = 0
        play()
    }

    Connections {
        target: NowPlaying
        function onPlayerChanged() {
            if (NowPlaying.player !== player && player.isPlaying)
                player.pause()
        }
    }
    Component.onDestruction: {
        if (NowPlaying.player === player)
            NowPlaying.player = null
    }

    // The picture, in its own proportions.
    Item {
        id: picture
        readonly property real room: page.height - (page.ready ? 56 : 0)
        width: Math.min(page.width, room * page.aspect)
        height: width / page.aspect
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(0, (room - height) / 2)

        AuthImage {
            anchors.fill: parent
            visible: !page.ready
            fileId: page.attachment.id || ""
            round: false
            fit: true
            poster: true
        }
        Spinner {
            visible: !page.ready && fileSource.error === ""
            anchors.centerIn: parent
            size: 36
        }
        Text {
            visible: fileSource.error !== "" || player.error !== MediaPlayer.NoError
            anchors.centerIn: parent
            text: "Не удалось открыть видео"
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 14 * Theme.textScale
        }
        VideoOutput {
            id: output
            anchors.fill: parent
            visible: page.ready
        }
        Rectangle {
            visible: page.ready && !player.isPlaying
            anchors.centerIn: parent
            width: 64
            height: 64
            radius: 32
            color: Qt.rgba(0, 0, 0, 0.55)
            SvgIcon {
                anchors.centerIn: parent
                width: 40
                height: 40
                source: "qrc:/assets/icons/play.svg"
                color: "white"
            }
        }
        TapHandler {
            onTapped: page.ready ? page.toggle() : page.closeRequested()
        }
    }

    // The controls; taps here never close the viewer.
    Item {
        objectName: "videoControls"
        visible: page.ready
        width: Math.min(720, page.width)
        height: 40
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: picture.bottom
        anchors.topMargin: 12
        TapHandler {}

        IconAction {
            id: playButton
            anchors.verticalCenter: parent.verticalCenter
            icon: player.isPlaying ? "qrc:/assets/icons/pause.svg" : "qrc:/assets/icons/play.svg"
            iconColor: "white"
            tooltip: player.isPlaying ? "Пауза (пробел)" : "Смотреть (пробел)"
            onTapped: page.toggle()
        }
        Text {
            id: times
            anchors.left: playButton.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: Attachments.duration(player.position) + " / " + Attachments.duration(player.duration)
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 12.5 * Theme.textScale
        }
        Item {
            id: track
            anchors.left: times.right
            anchors.leftMargin: 12
            anchors.right: soundButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            height: 20
            readonly property real value: player.duration > 0 ? player.position / player.duration : 0
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 3
                radius: 1.5
                color: Qt.rgba(1, 1, 1, 0.25)
                Rectangle {
                    width: parent.width * track.value
                    height: parent.height
                    radius: 1.5
                    color: "white"
                }
            }
            Rectangle {
                x: track.width * track.value - 6
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                radius: 6
                color: "white"
            }
            DragHandler {
                target: null
                xAxis.enabled: true
                yAxis.enabled: false
                onCentroidChanged: if (active)
                    track.seek(centroid.position.x)
            }
            TapHandler { onTapped: point => track.seek(point.position.x) }
            function seek(x) {
                const value = Math.max(0, Math.min(1, x / width))
                player.position = Math.round(player.duration * value)
            }
        }
        IconAction {
            id: soundButton
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            icon: sound.volume > 0 ? "qrc:/assets/icons/volume.svg" : "qrc:/assets/icons/volume_off.svg"
            iconColor: "white"
            tooltip: sound.volume > 0 ? "Выключить звук" : "Включить звук"
            onTapped: sound.volume = sound.volume > 0 ? 0 : 1
        }
    }
}
