import QtQuick
import Orvell
import Orvell.Base

// A custom emoji: the stored image size x size, scaled to fit. A still one is fetched at twice
// its size (the image multiplies by the screen's pixel ratio); an animated one whole, so that it
// plays. With a name, hovering shows ":name:".
Item {
    id: emoji
    property string fileId
    property bool animated: false
    property real size: 22
    property string name

    implicitWidth: size
    implicitHeight: size

    AuthImage {
        anchors.fill: parent
        fileId: emoji.fileId
        round: false
        fit: true
        widthHint: emoji.animated ? 0 : Math.round(2 * emoji.size)
    }
    HoverHandler {
        id: hover
        enabled: emoji.name !== ""
    }
    Loader {
        active: hover.hovered
        sourceComponent: AppToolTip {
            visible: true
            text: ":" + emoji.name + ":"
        }
    }
}
