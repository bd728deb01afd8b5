import QtQuick
import Orvell
import Orvell.Base

// A yellow strip across the window while the realtime connection is anything but connected.
Rectangle {
    id: banner
    objectName: "connectionBanner"
    property bool connected: true
    readonly property bool shown: !connected

    width: parent ? parent.width : 0
    height: HomeLayout.bannerHeight(connected)
    color: Theme.yellow
    clip: true

    // A fixed duration: the banner is a message, not decoration.
    Behavior on height { NumberAnimation { duration: 200 } }

    Row {
        anchors.centerIn: parent
        spacing: 8
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 12
            lineWidth: 1.6
            color: "#111214"
            visible: banner.height > 0
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: "Нет связи с сервером — переподключаемся…"
            color: "#111214"
            font.pixelSize: 13 * Theme.textScale
            font.weight: Font.DemiBold
        }
    }
}
