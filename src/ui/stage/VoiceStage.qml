import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Orvell
import Orvell.Base

// The voice session's video: every tile in a grid, or one focused with the others in a strip
// below; the header (not when embedded), then the session's round buttons.
Rectangle {
    id: stage
    objectName: "voiceStage"
    property var voice: null
    property var appState: null
    property bool embedded: false
    // A function when the layout offers a way back (narrow layout), else null.
    property var back: null

    signal soundboardRequested(point anchor)

    color: "black"
    clip: true

    VoiceSession {
        id: session
        voice: stage.voice
        appState: stage.appState
    }

    StageModel {
        id: tiles
        voice: stage.voice
        appState: stage.appState
        width: area.width
        height: area.height
        devicePixelRatio: stage.Screen.devicePixelRatio > 0 ? stage.Screen.devicePixelRatio : 1
    }

    Item {
        id: header
        objectName: "stageHeader"
        visible: !stage.embedded && session.active
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? 48 : 0

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            IconAction {
                visible: typeof stage.back === "function"
                anchors.verticalCenter: parent.verticalCenter
                icon: "qrc:/assets/icons/arrow_back.svg"
                tooltip: "Назад"
                iconColor: "white"
                onTapped: stage.back()
            }
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                source: session.call ? "qrc:/assets/icons/call.svg" : "qrc:/assets/icons/volume.svg"
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, header.width - 260))
                text: session.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
            }
            QualityBars {
                anchors.verticalCenter: parent.verticalCenter
                size: 14
                quality: session.myQuality
            }
        }

        Rectangle {
            objectName: "toChat"
            visible: session.guildChannel
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: toChatRow.implicitWidth + 20
            height: 32
            radius: 8
            color: toChatHover.hovered ? Theme.stageButton : "transparent"
            Row {
                id: toChatRow
                anchors.centerIn: parent
                spacing: 6
                SvgIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    source: "qrc:/assets/icons/chat.svg"
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "К чату"
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14 * Theme.textScale
                    font.weight: Font.DemiBold
                }
            }
            HoverHandler { id: toChatHover }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: session.showStage(false)
            }
        }
    }

    Item {
        id: area
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: controls.top
        anchors.margins: 8
        anchors.bottomMargin: 14
        clip: true

        Spinner {
            anchors.centerIn: parent
            visible: tiles.active && tiles.count === 0
            size: 28
            lineWidth: 3
            color: "white"
        }

        Repeater {
            model: tiles
            delegate: Appear {
                id: cell
                required property string tileKey
                required property string label
                required property var user
                required property bool screen
                required property bool local
                required property bool speaking
                required property bool muted
                required property string quality
                required property bool hasVideo
                required property bool big
                required property bool inStrip
                required property real tileX
                required property real tileY
                required property real tileWidth
                required property real tileHeight
                visible: !inStrip
                x: tileX
                y: tileY
                width: tileWidth
                height: tileHeight
                startScale: 0.9
                duration: 220
                VideoTile {
                    anchors.fill: parent
                    visible: cell.visible
                    stage: tiles
                    tileKey: cell.tileKey
                    label: cell.label
                    user: cell.user
                    screen: cell.screen
                    local: cell.local
                    speaking: cell.speaking
                    muted: cell.muted
                    quality: cell.quality
                    hasVideo: cell.hasVideo
                    big: cell.big
                    onTapped: tiles.tap(cell.tileKey)
                }
            }
        }

        Flickable {
            id: strip
            visible: tiles.focusMode && tiles.stripWidth > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(120, area.height)
            contentWidth: tiles.stripWidth
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Repeater {
                model: tiles
                delegate: Item {
                    id: stripCell
                    required property string tileKey
                    required property string label
                    required property var user
                    required property bool screen
                    required property bool local
                    required property bool speaking
                    required property bool muted
                    required property string quality
                    required property bool hasVideo
                    required property bool inStrip
                    required property real tileX
                    required property real tileWidth
                    required property real tileHeight
                    visible: inStrip && strip.visible
                    x: tileX
                    width: tileWidth
                    height: tileHeight
                    VideoTile {
                        anchors.fill: parent
                        visible: stripCell.visible
                        stage: tiles
                        tileKey: stripCell.tileKey
                        label: stripCell.label
                        user: stripCell.user
                        screen: stripCell.screen
                        local: stripCell.local
                        speaking: stripCell.speaking
                        muted: stripCell.muted
                        quality: stripCell.quality
                        hasVideo: stripCell.hasVideo
                        big: false
                        onTapped: tiles.tap(stripCell.tileKey)
                    }
                }
            }
        }
    }

    VoiceControls {
        id: controls
        visible: session.active
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        height: visible ? implicitHeight : 0
        voice: stage.voice
        appState: stage.appState
        onSoundboardRequested: anchor => stage.soundboardRequested(anchor)
    }
}
