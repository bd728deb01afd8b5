import QtQuick
import QtMultimedia
import Orvell
import Orvell.Base

// A voice note in a message: play or pause, the waveform (tap or drag to seek) and the time.
Item {
    id: note
    objectName: "voiceNote-" + attachment.id
    required property var attachment
    required property var state

    readonly property real total: player.duration > 0 ? player.duration : (attachment.durationMs || 0)
    property bool loading: false
    property bool prepared: false

    width: 320
    height: 48 + 6

    MediaSource {
        id: fileSource
        state: note.state
        attachment: note.attachment
        active: note.prepared
        onUrlChanged: {
            if (url.toString() === "")
                return
            note.loading = false
            player.source = url
            NowPlaying.player = player
            player.play()
        }
        onErrorChanged: if (error !== "") {
            note.loading = false
            note.prepared = false
            console.debug("voice note playback failed: " + error)
            Widgets.showSnack(note, "Не удалось воспроизвести голосовое")
        }
    }
    MediaPlayer {
        id: player
        readonly property bool isPlaying: playbackState === MediaPlayer.PlayingState
        audioOutput: AudioOutput {}
        onMediaStatusChanged: if (mediaStatus === MediaPlayer.EndOfMedia) {
            player.stop()
            player.position = 0
            if (NowPlaying.player === player)
                NowPlaying.player = null
        }
        onErrorOccurred: (error, text) => {
            console.debug("voice note playback failed: " + text)
            Widgets.showSnack(note, "Не удалось воспроизвести голосовое")
        }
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
        player.stop()
    }

    function toggle() {
        if (!prepared) {
            loading = true
            prepared = true
            return
        }
        if (player.isPlaying) {
            player.pause()
        } else {
            NowPlaying.player = player
            player.play()
        }
    }
    function seek(x) {
        const target = wave.seekTarget(x, note.total)
        if (!prepared) {
            toggle()
            return
        }
        player.position = target
        if (!player.isPlaying) {
            NowPlaying.player = player
            player.play()
        }
    }

    Rectangle {
        y: 6
        width: parent.width
        height: 48
        radius: 24
        color: Theme.sidebar
        border.color: Theme.rail
        border.width: 1

        Rectangle {
            id: playButton
            objectName: "voiceNotePlay"
            x: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            radius: 18
            color: Theme.accent
            Spinner {
                anchors.centerIn: parent
                visible: note.loading
                size: 18
                color: "white"
            }
            SvgIcon {
                anchors.centerIn: parent
                visible: !note.loading
                width: 20
                height: 20
                source: player.isPlaying ? "qrc:/assets/icons/pause.svg" : "qrc:/assets/icons/play.svg"
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: note.toggle()
            }
        }
        Waveform {
            id: wave
            objectName: "voiceNoteWave"
            anchors.left: playButton.right
            anchors.leftMargin: 10
            anchors.right: time.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            height: 30
            waveform: note.attachment.waveform || ""
            played: note.total > 0 ? player.position / note.total : 0
            playedColor: Theme.accent
            restColor: Theme.muted
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onPressed: mouse => note.seek(mouse.x)
                onPositionChanged: mouse => { if (pressed) note.seek(mouse.x) }
            }
        }
        Text {
            id: time
            objectName: "voiceNoteTime"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: ChatFormat.duration(player.isPlaying || player.position > 0 ? player.position : note.total)
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 12 * Theme.textScale
        }
    }
}
