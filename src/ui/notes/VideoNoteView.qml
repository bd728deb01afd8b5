import QtQuick
import QtMultimedia
import Orvell
import Orvell.Base

// A round video note: a silent looping preview until tapped, then played with sound once, with
// its progress running round the circle.
Item {
    id: note
    objectName: "videoNote"
    required property var attachment
    required property var state
    property real size: 240

    property bool active: false
    property bool failed: false
    readonly property bool ready: player.mediaStatus === MediaPlayer.LoadedMedia
                                  || player.mediaStatus === MediaPlayer.BufferedMedia
                                  || player.mediaStatus === MediaPlayer.EndOfMedia
                                  || player.isPlaying

    width: size
    height: size + 6

    MediaSource {
        id: fileSource
        state: note.state
        attachment: note.attachment
        active: true
        onErrorChanged: if (error !== "") {
            note.failed = true
            console.debug("video note playback failed: " + error)
        }
    }
    MediaPlayer {
        id: player
        readonly property bool isPlaying: playbackState === MediaPlayer.PlayingState
        source: fileSource.url
        audioOutput: AudioOutput { id: sound; volume: 0 }
        videoOutput: picture.output
        loops: MediaPlayer.Infinite
        onSourceChanged: if (source.toString() !== "" && !Motion.reduced)
            player.play()
        onErrorOccurred: (error, text) => {
            note.failed = true
            console.debug("video note playback failed: " + text)
        }
        onPlaybackStateChanged: {
            // Played through with sound: back to the silent preview.
            if (note.active && playbackState === MediaPlayer.StoppedState
                    && player.duration > 0 && player.duration - player.position <= 150)
                note.toPreview()
        }
    }
    Connections {
        target: NowPlaying
        function onPlayerChanged() {
            if (note.active && NowPlaying.player !== player)
                note.toPreview()
        }
    }
    Component.onDestruction: {
        if (NowPlaying.player === player)
            NowPlaying.player = null
        player.stop()
    }

    function toPreview() {
        active = false
        if (NowPlaying.player === player)
            NowPlaying.player = null
        sound.volume = 0
        player.loops = MediaPlayer.Infinite
        if (Motion.reduced)
            player.pause()
        else
            player.play()
    }
    function tap() {
        if (failed || fileSource.url.toString() === "")
            return
        if (!active) {
            active = true
            NowPlaying.player = player
            player.loops = 1
            player.position = 0
            sound.volume = 1
            player.play()
        } else if (player.isPlaying) {
            player.pause()
        } else {
            NowPlaying.player = player
            player.play()
        }
    }

    Item {
        y: 6
        width: note.size
        height: note.size

        RoundVideo {
            id: picture
            anchors.centerIn: parent
            width: note.size - 8
            height: width
        }
        Rectangle {
            anchors.centerIn: parent
            width: note.size - 8
            height: width
            radius: width / 2
            color: Theme.sidebar
            visible: !note.ready
            Spinner {
                anchors.centerIn: parent
                size: 26
                visible: !note.failed
                color: Theme.muted
            }
            SvgIcon {
                anchors.centerIn: parent
                visible: note.failed
                width: 36
                height: 36
                source: "qrc:/assets/icons/call_camera_off.svg"
                color: Theme.muted
            }
        }
        ProgressRing {
            anchors.fill: parent
            visible: note.active
            lineWidth: 4
            color: Theme.accent
            track: "transparent"
            value: player.duration > 0 ? Math.max(0.0001, player.position / player.duration) : 0.0001
        }
        Rectangle {
            anchors.centerIn: parent
            visible: note.active && !player.isPlaying
            width: 56
            height: 56
            radius: 28
            color: Qt.rgba(0, 0, 0, 0.6)
            SvgIcon {
                anchors.centerIn: parent
                width: 36
                height: 36
                source: "qrc:/assets/icons/play.svg"
                color: "white"
            }
        }
        Rectangle {
            objectName: "videoNoteBadge"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 14
            width: badge.implicitWidth + 16
            height: 22
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.6)
            Row {
                id: badge
                anchors.centerIn: parent
                spacing: 4
                Text {
                    text: ChatFormat.duration(note.active ? player.position
                                                          : (player.duration > 0 ? player.duration
                                                                                 : note.attachment.durationMs || 0))
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 12 * Theme.textScale
                    font.weight: Font.DemiBold
                }
                SvgIcon {
                    visible: !note.active
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    source: "qrc:/assets/icons/volume_off.svg"
                    color: "white"
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: note.tap()
        }
    }
}
