import QtQuick
import Orvell
import Orvell.Base

// Eight placeholder messages from the bottom up under a shimmer, while the first page loads;
// not scrollable.
Item {
    id: skeleton
    objectName: "historySkeleton"
    clip: true

    Shimmer {
        id: sweep
        anchors.fill: parent
        Column {
            x: 16
            y: skeleton.height - 16 - height
            width: skeleton.width - 32
            spacing: 22
            Repeater {
                // Row i counts from the bottom.
                model: 8
                Item {
                    id: placeholder
                    required property int index
                    readonly property int fromBottom: 7 - index
                    width: parent.width
                    height: fromBottom % 2 === 0 ? 56 : 40
                    SkeletonBlock { shimmer: sweep; width: 40; height: 40; radius: 20 }
                    SkeletonBlock {
                        shimmer: sweep; x: 56; y: 2; height: 13; radius: 4
                        width: 90 + (37 * placeholder.fromBottom) % 80
                    }
                    SkeletonBlock {
                        shimmer: sweep; x: 56; y: 23; height: 12; radius: 4
                        width: 160 + (71 * placeholder.fromBottom) % 260
                    }
                    SkeletonBlock {
                        shimmer: sweep; x: 56; y: 43; height: 12; radius: 4
                        visible: placeholder.fromBottom % 2 === 0
                        width: 80 + (53 * placeholder.fromBottom) % 200
                    }
                }
            }
        }
    }
}
