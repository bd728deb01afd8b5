import QtQuick
import QtQuick.Window
import Orvell
import Orvell.Base

// The client-drawn title bar: icon, name and caption buttons. The rest of the bar drags the
// window; a double click maximises or restores it. Kept outside the interface scale.
Rectangle {
    id: bar
    objectName: "appTitleBar"
    property Window window: Window.window
    readonly property bool maximized: window && window.visibility === Window.Maximized
    // Caption buttons drawn for the theme's background.
    readonly property color glyph: Theme.isLight ? "#1F2329" : "#E8EBF0"

    height: 30
    color: Theme.rail

    function toggleMaximized() {
        if (!window)
            return
        if (maximized)
            window.showNormal()
        else
            window.showMaximized()
    }

    MouseArea {
        id: dragArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        property point pressAt
        property bool manual: false
        onPressed: function(mouse) {
            // The window manager moves the window; without one the bar moves it itself.
            manual = !(bar.window && bar.window.startSystemMove())
            pressAt = Qt.point(mouse.x, mouse.y)
        }
        onPositionChanged: function(mouse) {
            if (!manual || !pressed || bar.maximized || !bar.window)
                return
            bar.window.x += mouse.x - pressAt.x
            bar.window.y += mouse.y - pressAt.y
        }
        onDoubleClicked: bar.toggleMaximized()
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            sourceSize: Qt.size(32, 32)
            source: "qrc:/assets/icons/app.svg"
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: "Orvell"
            color: Theme.muted
            // 12.5 pixels: pixel sizes are whole numbers, points are not (96 dpi logical).
            font.pointSize: 12.5 * 72 / 96
            font.weight: Font.DemiBold
        }
    }

    Row {
        anchors.right: parent.right
        height: parent.height

        CaptionButton {
            objectName: "minimizeButton"
            icon: "qrc:/assets/icons/window_minimize.svg"
            onClicked: if (bar.window) bar.window.showMinimized()
        }
        CaptionButton {
            objectName: "maximizeButton"
            icon: bar.maximized ? "qrc:/assets/icons/window_restore.svg"
                                : "qrc:/assets/icons/window_maximize.svg"
            onClicked: bar.toggleMaximized()
        }
        CaptionButton {
            objectName: "closeButton"
            danger: true
            icon: "qrc:/assets/icons/close.svg"
            // The host decides what closing means: into the tray, or quit.
            onClicked: if (bar.window) bar.window.close()
        }
    }

    component CaptionButton: Rectangle {
        id: button
        property url icon
        property bool danger: false
        signal clicked()

        width: 46
        height: bar.height
        color: mouse.containsMouse ? (danger ? "#E81123" : Qt.rgba(bar.glyph.r, bar.glyph.g, bar.glyph.b, 0.1))
                                   : "transparent"

        SvgIcon {
            anchors.centerIn: parent
            width: 16
            height: 16
            source: button.icon
            color: button.danger && mouse.containsMouse ? "white" : bar.glyph
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
    }
}
