import QtQuick
import Orvell
import Orvell.Base

// Fades its content in once, sliding from `startOffset` and growing from `startScale`.
Item {
    id: appear
    property point startOffset: Qt.point(0, 0)
    property real startScale: 1
    property int duration: 180
    default property alias content: inner.data
    property real value: Motion.reduced ? 1 : 0

    implicitWidth: inner.childrenRect.width
    implicitHeight: inner.childrenRect.height

    NumberAnimation {
        id: run
        target: appear
        property: "value"
        from: 0
        to: 1
        duration: Motion.of(appear.duration)
        easing.type: Easing.OutCubic
    }
    Component.onCompleted: if (!Motion.reduced) run.start()

    Item {
        id: inner
        anchors.fill: parent
        opacity: appear.value
        transform: Translate {
            x: appear.startOffset.x * (1 - appear.value)
            y: appear.startOffset.y * (1 - appear.value)
        }
        scale: appear.startScale === 1 ? 1 : Kit.appearScale(appear.startScale, appear.value)
    }
}
