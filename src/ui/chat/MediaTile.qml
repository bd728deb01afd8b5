import QtQuick
import Orvell
import Orvell.Base

// One photo or short video of a message; a tap opens the media viewer at it.
Item {
    id: tile
    objectName: "mediaTile"
    required property var state
    required property var list
    required property int index
    property real corners: 8
    readonly property var attachment: list[index] || ({})
    readonly property bool gif: attachment.contentType === "image/gif"


    Rectangle {
        anchors.fill: parent
        color: Theme.panel
        radius: tile.corners
    }
    AuthImage {
        id: picture
        visible: !tile.attachment.inlineVideo
        anchors.fill: parent
        fileId: visible ? tile.attachment.id : ""
        round: false
        radius: tile.corners
        // GIFs come whole, so that they move.
        widthHint: tile.gif ? 0 : Math.round(tile.width)
        opacity: ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.of(180) } }
    }
    Loader {
        id: videoSlot
        active: tile.attachment.inlineVideo === true
        anchors.fill: parent
        sourceComponent: InlineVideo {
            state: tile.state
            attachment: tile.attachment
            corners: tile.corners
            onOpen: tile.open()
        }
    }
    // The picture could not be had.
    SvgIcon {
        visible: picture.visible && picture.failed
        anchors.centerIn: parent
        width: 32
        height: 32
        source: "qrc:/assets/icons/broken_image.svg"
        color: Theme.muted
    }
    Rectangle {
        visible: tile.gif
        x: 6
        y: 6
        width: gifText.implicitWidth + 8
        height: gifText.implicitHeight + 2
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.6)
        Text {
            id: gifText
            anchors.centerIn: parent
            text: "GIF"
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 11 * Theme.textScale
            font.bold: true
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler {
        enabled: !tile.attachment.inlineVideo
        onTapped: tile.open()
    }

    function open() {
        const viewer = MediaViewers.show(tile, tile.state, tile.list, tile.index)
        if (!viewer) {
            if (videoSlot.item)
                videoSlot.item.viewerClosed()
            return
        }
        viewer.closed.connect(function() {
            // The tile may have scrolled away meanwhile.
            if (tile && videoSlot && videoSlot.item)
                videoSlot.item.viewerClosed()
        })
    }
}
