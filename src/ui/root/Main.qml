import QtQuick
import QtQuick.Window

Window {
    id: window
    width: 1280
    height: 800
    minimumWidth: 940
    minimumHeight: 560
    visible: true
    title: "Orvell"
    color: "#313338"

    OrvellApp {
        anchors.fill: parent
    }
}
