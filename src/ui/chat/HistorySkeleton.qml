import QtQuick
import Orvell
import Orvell.Base

// Eight placeholder messages from the bottom up under a shimmer, while the first page loads.
Item {
    id: skeleton
    objectName: "historySkeleton"
    clip: true

    Shimmer {
        id: sweep
        anchors.fill: parent
        Repeater {
            model: 8
            Item {
                id: placeholder
                required property int index
                readonly property real rowHeight: index % 2 === 0 ? 68 : 48
                x: 16
                y: skeleton.height - 16 - (index + 1) * 70
                width: skeleton.width - 32
                height: rowHeight
                SkeletonBlock { shimmer: sweep; width: 40; height: 40; radius: 20 }
                SkeletonBlock {
                    shimmer: sweep; x: 56; y: 2; height: 13; radius: 4
                    width: 90 + (37 * placeholder.index) % 80
                }
                SkeletonBlock {
                    shimmer: sweep; x: 56; y: 24; height: 12; radius: 4
                    width: 160 + (71 * placeholder.index) % 260
                }
                SkeletonBlock {
                    shimmer: sweep; x: 56; y: 44; height: 12; radius: 4
                    visible: placeholder.index % 2 === 0
                    width: 80 + (53 * placeholder.index) % 200
                }
            }
        }
    }
}
