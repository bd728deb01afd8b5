import QtQuick
import Orvell
import Orvell.Base

// Bounces its content (to about 1.17 and back) whenever `key` changes.
Item {
    id: pop
    property string key: ""
    default property alias content: inner.data
    property real t: 1

    implicitWidth: inner.childrenRect.width
    implicitHeight: inner.childrenRect.height

    NumberAnimation {
        id: run
        target: pop
        property: "t"
        from: 0
        to: 1
        duration: Motion.of(260)
    }
    onKeyChanged: if (!Motion.reduced) run.restart()
    Component.onCompleted: if (!Motion.reduced) run.start()

    Item {
        id: inner
        anchors.fill: parent
        scale: Motion.reduced ? 1 : Kit.popScale(pop.t)
    }
}
