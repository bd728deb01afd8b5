import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import QtMultimedia
import Orvell
import Orvell.Base

// One participant's camera or screen: the video (or the avatar on the user's colour), a green
// border while a camera's user speaks, the label with the connection grade, a muted mark.
Item {
    id: tile
    property var stage: null // StageModel: draws the tile's track into the view's sink
    property string tileKey: ""
    property string label: ""
    property var user: ({})
    property bool screen: false
    property bool local: false
    property bool speaking: false
    property bool muted: false
    property string quality: "unknown"
    property bool hasVideo: false
    property bool big: false

    signal tapped()

    objectName: "stageTile-" + tileKey

    readonly property bool known: user !== null && user !== undefined && user.displayName !== undefined
    readonly property color userColor: known && user.avatarColor
        ? Qt.rgba(((user.avatarColor >> 16) & 255) / 255, ((user.avatarColor >> 8) & 255) / 255,
                  (user.avatarColor & 255) / 255, 1)
        : Theme.sidebar

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: tile.hasVideo ? "black"
             : Qt.rgba(tile.userColor.r, tile.userColor.g, tile.userColor.b, 0.25)
    }

    Loader {
        id: video
        anchors.fill: parent
        active: tile.hasVideo && tile.stage !== null && tile.visible
        visible: active
        sourceComponent: VideoOutput {
            id: output
            fillMode: tile.screen || tile.big ? VideoOutput.PreserveAspectFit
                                              : VideoOutput.PreserveAspectCrop
            transform: Scale {
                origin.x: output.width / 2
                xScale: tile.local && !tile.screen ? -1 : 1
            }
            Component.onCompleted: tile.stage.attachVideo(tile.tileKey, output.videoSink)
            Component.onDestruction: if (tile.stage) tile.stage.detachVideo(output.videoSink)
        }
    }

    // The video is square; the corners outside the rounded box are painted over in the
    // stage's black.
    Shape {
        anchors.fill: parent
        visible: tile.hasVideo && tile.width > 20 && tile.height > 20
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            fillColor: "black"
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            startX: 0
            startY: 0
            PathLine { x: tile.width; y: 0 }
            PathLine { x: tile.width; y: tile.height }
            PathLine { x: 0; y: tile.height }
            PathLine { x: 0; y: 0 }
            PathMove { x: 10; y: 0 }
            PathLine { x: tile.width - 10; y: 0 }
            PathArc { x: tile.width; y: 10; radiusX: 10; radiusY: 10 }
            PathLine { x: tile.width; y: tile.height - 10 }
            PathArc { x: tile.width - 10; y: tile.height; radiusX: 10; radiusY: 10 }
            PathLine { x: 10; y: tile.height }
            PathArc { x: 0; y: tile.height - 10; radiusX: 10; radiusY: 10 }
            PathLine { x: 0; y: 10 }
            PathArc { x: 10; y: 0; radiusX: 10; radiusY: 10 }
        }
    }

    Avatar {
        anchors.centerIn: parent
        visible: !tile.hasVideo
        user: tile.known ? tile.user : ({ displayName: "…", avatarColor: 0 })
        size: 72
        speaking: tile.speaking
        cutout: "transparent"
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 3
        border.color: tile.speaking && !tile.screen ? Theme.green : "transparent"
        Behavior on border.color { ColorAnimation { duration: Motion.of(120) } }
    }

    Rectangle {
        id: labelBox
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 8
        width: Math.min(labelRow.implicitWidth + 16, tile.width - 16)
        height: 26
        radius: 6
        color: Qt.rgba(0, 0, 0, 0.6)
        visible: tile.width > 40 && tile.height > 40
        Row {
            id: labelRow
            anchors.verticalCenter: parent.verticalCenter
            x: 8
            spacing: 6
            SvgIcon {
                visible: tile.screen
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                source: "qrc:/assets/icons/stage_screen.svg"
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, tile.width - 16 - 16 - 12 - 12 - (tile.screen ? 20 : 0)))
                text: tile.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 13 * Theme.textScale
                font.weight: Font.DemiBold
            }
            QualityBars {
                anchors.verticalCenter: parent.verticalCenter
                size: 12
                quality: tile.quality
            }
        }
    }

    Rectangle {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        width: 26
        height: 26
        radius: 13
        color: Qt.rgba(0, 0, 0, 0.6)
        visible: tile.muted && !tile.screen
        SvgIcon {
            anchors.centerIn: parent
            width: 16
            height: 16
            source: "qrc:/assets/icons/mic_off.svg"
            color: Theme.red
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }
}
