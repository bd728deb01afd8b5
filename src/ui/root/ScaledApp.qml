import QtQuick

// Lays the content out as if the window were (size / scale) and stretches it from the top-left
// corner, so the whole interface grows or shrinks by `scale`. A scale of 1 changes nothing.
Item {
    id: scaled
    property real scale: 1.0
    default property alias content: inner.data

    clip: true

    Item {
        id: inner
        width: scaled.width / scaled.scale
        height: scaled.height / scaled.scale
        transform: Scale { xScale: scaled.scale; yScale: scaled.scale }
    }
}
