import QtQuick
import QtMultimedia
import Orvell
import Orvell.Base

// A short video inside a message: its poster, and, while at least 60 % of it is on screen and
// autoplay is on, the video itself, silent and looping. A tap opens it in the viewer.
Item {
    id: video
    objectName: "inlineVideo"
    required property var state
    required property var attachment
    signal open()

    property bool viewerOpen: false
    property real corners: 0
    // The nearest scrolling view, whose movement changes how much of this shows.
    readonly property Item viewport: {
        for (let at = video.parent; at; at = at.parent) {
            if (at.contentY !== undefined && at.flicking !== undefined)
                return at
        }
        return null
    }
    // Rows move without the view scrolling (a message arriving below): measured again now and
    // then as well as on every scroll.
    property int _tick: 0
    readonly property real visibleFraction: {
        if (!viewport || !video.visible || video.height <= 0)
            return 0
        const moved = viewport.contentY + viewport.height + video._tick // dependencies
        const top = video.mapToItem(viewport, 0, 0).y
        const shown = Math.min(top + video.height, viewport.height) - Math.max(top, 0)
        return moved === moved ? Math.max(0, Math.min(1, shown / video.height)) : 0
    }
    readonly property bool shouldPlay: attachment.autoplays === true && !viewerOpen
                                       && visibleFraction >= 0.6
                                       && (!Theme.appearance || Theme.appearance.autoplayVideo)

    Timer {
        interval: 500
        repeat: true
        running: video.attachment.autoplays === true
        onTriggered: video._tick++
    }

    MediaSource {
        id: fileSource
        state: video.state
        attachment: video.attachment
        active: video.shouldPlay
        onErrorChanged: if (error !== "")
            console.debug("inline video " + video.attachment.id + ": " + error)
    }

    AuthImage {
        id: posterImage
        anchors.fill: parent
        fileId: video.attachment.id || ""
        round: false
        radius: video.corners
        poster: true
    }
    SvgIcon {
        visible: posterImage.failed
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -40
        width: 32
        height: 32
        source: "qrc:/assets/icons/film.svg"
        color: Theme.muted
    }
    MediaPlayer {
        id: player
        // Qt 6.4 has no "playing" property yet.
        readonly property bool isPlaying: playbackState === MediaPlayer.PlayingState
        source: video.shouldPlay ? fileSource.url : ""
        loops: MediaPlayer.Infinite
        audioOutput: null
        videoOutput: output
        onSourceChanged: if (player.source.toString() !== "")
            player.play()
        onErrorOccurred: (error, text) => console.debug("inline video " + video.attachment.id + ": " + text)
    }
    VideoOutput {
        id: output
        anchors.fill: parent
        visible: player.isPlaying
        fillMode: VideoOutput.PreserveAspectCrop
    }
    Rectangle {
        visible: !player.isPlaying && !fileSource.loading
        anchors.centerIn: parent
        width: 52
        height: 52
        radius: 26
        color: Qt.rgba(0, 0, 0, 0.55)
        SvgIcon {
            anchors.centerIn: parent
            width: 36
            height: 36
            source: "qrc:/assets/icons/play.svg"
            color: "white"
        }
    }
    Rectangle {
        x: 6
        y: 6
        width: badge.implicitWidth + 10
        height: 20
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.6)
        Row {
            id: badge
            anchors.centerIn: parent
            spacing: 4
            Text {
                // Whole seconds: the text changes once a second at most.
                readonly property int second: Math.floor(player.position / 1000)
                text: player.isPlaying
                      ? Attachments.duration(Math.max(0, (video.attachment.durationMs || 0) - second * 1000))
                      : Attachments.duration(video.attachment.durationMs || 0)
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 11 * Theme.textScale
                font.weight: Font.DemiBold
            }
            SvgIcon {
                visible: player.isPlaying
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                source: "qrc:/assets/icons/volume_off.svg"
                color: "white"
            }
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler {
        onTapped: {
            video.viewerOpen = true
            video.open()
        }
    }
    // Called by the tile when the viewer it opened has closed.
    function viewerClosed() {
        viewerOpen = false
    }
}
