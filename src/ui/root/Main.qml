import QtQuick
import QtQuick.Window
import Orvell

Window {
    id: window
    width: 1280
    height: 800
    minimumWidth: 940
    minimumHeight: 560
    visible: true
    title: "Orvell"
    color: AppPalette.rail

    onActiveChanged: app.activeChanged(active)
    onVisibilityChanged: function () {
        if (window.visibility === Window.Minimized)
            app.activeChanged(false)
    }
    onClosing: close => close.accepted = app.closeRequested()

    Component.onCompleted: {
        x = Screen.virtualX + (Screen.width - width) / 2
        y = Screen.virtualY + (Screen.height - height) / 2
        requestActivate()
    }

    OrvellApp {
        anchors.fill: parent
    }
}
