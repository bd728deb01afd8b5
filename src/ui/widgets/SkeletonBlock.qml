import QtQuick
import Orvell
import Orvell.Base

// One shape of a Shimmer's skeleton (a bar, a circle).
ShimmerBlock {
    id: block
    required property Item shimmer

    base: shimmer.base
    highlight: shimmer.highlight
    banded: shimmer.running
    spanStart: shimmer.span.x
    spanEnd: shimmer.span.y

    function place() {
        offset = mapToItem(shimmer, 0, 0).x
    }
    onXChanged: place()
    Component.onCompleted: place()
}
