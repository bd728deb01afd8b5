import QtQuick
import QtQuick.Window
import Orvell
import Orvell.Base

// The main window: frameless, with the client-drawn title bar of OrvellApp and resize edges.
Window {
    id: window
    width: 1280
    height: 800
    minimumWidth: 940
    minimumHeight: 560
    visible: true
    title: "Orvell"
    color: Theme.rail
    flags: Qt.Window | Qt.FramelessWindowHint

    // Given by start-up (engine.setInitialProperties), before the store exists.
    required property AppHost app

    // Focus, minimising and the close button are followed by the host (app_host.cpp).

    Component.onCompleted: {
        x = Screen.virtualX + (Screen.width - width) / 2
        y = Screen.virtualY + (Screen.height - height) / 2
        requestActivate()
    }

    OrvellApp {
        anchors.fill: parent
        app: window.app
    }

    WindowEdges {}
}
