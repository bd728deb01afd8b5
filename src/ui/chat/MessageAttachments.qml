import QtQuick
import Orvell
import Orvell.Base

// A message's attachments: its photos and short videos first (one as a single preview, more as
// an album), then every other file as a card.
Column {
    id: block
    objectName: "messageAttachments"
    required property var attachments
    required property var state
    property real available: width

    readonly property var parts: Attachments.split(attachments)
    readonly property var media: parts.media
    readonly property var others: parts.others

    spacing: 0

    // One photo or video.
    Item {
        visible: block.media.length === 1
        width: single.width
        height: visible ? single.height + 6 : 0
        readonly property size fitted: block.media.length === 1
            ? Attachments.previewSize(block.media[0], block.available) : Qt.size(0, 0)
        MediaTile {
            id: single
            y: 6
            objectName: "singlePreview"
            visible: block.media.length === 1
            state: block.state
            list: block.media
            index: 0
            width: parent.fitted.width
            height: parent.fitted.height
        }
    }

    // Several: rows of tiles.
    Item {
        id: album
        objectName: "mediaAlbum"
        visible: block.media.length > 1
        readonly property var layout: block.media.length > 1
            ? Attachments.album(block.media, block.available) : ({ width: 0, height: 0, tiles: [] })
        width: layout.width
        height: visible ? layout.height + 6 : 0
        Item {
            y: 6
            width: album.layout.width
            height: album.layout.height
            Repeater {
                model: album.layout.tiles
                MediaTile {
                    required property var modelData
                    state: block.state
                    list: block.media
                    index: modelData.index
                    x: modelData.x
                    y: modelData.y
                    width: modelData.width
                    height: modelData.height
                    corners: 0
                }
            }
        }
    }

    Repeater {
        model: block.others
        Loader {
            id: other
            required property var modelData
            sourceComponent: modelData.kind === "voice" ? voiceNote
                           : modelData.kind === "video" ? videoNote : fileCard
            Component {
                id: fileCard
                FileCard {
                    attachment: other.modelData
                    state: block.state
                    width: Math.min(400, block.available)
                }
            }
            Component {
                id: voiceNote
                VoiceNoteView {
                    attachment: other.modelData
                    state: block.state
                }
            }
            Component {
                id: videoNote
                VideoNoteView {
                    attachment: other.modelData
                    state: block.state
                }
            }
        }
    }
}
