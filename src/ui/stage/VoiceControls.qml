import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The stage's centred row of round buttons: microphone, sound, camera, screen, the soundboard
// (guild channels only) and leave.
Row {
    id: controls
    objectName: "voiceControls"
    property var voice: null
    property var appState: null

    // The soundboard wants a panel anchored at the button's top centre (window coordinates).
    signal soundboardRequested(point anchor)
    signal sharePickerRequested()
    // Sharing already: the share is to end.
    signal stopShareRequested()

    spacing: 12

    VoiceSession {
        id: session
        voice: controls.voice
        appState: controls.appState
    }

    // A count, not the list: a mute or camera change then updates the buttons in place.
    Repeater {
        model: session.controls.length
        StageButton {
            id: button
            required property int index
            readonly property var entry: session.controls[index] || ({})
            objectName: "control-" + (entry.id || "")
            icon: entry.icon ? "qrc:/assets/icons/" + entry.icon + ".svg" : ""
            tooltip: entry.tooltip || ""
            red: entry.red === true
            active: entry.active === true
            onTapped: {
                switch (entry.id) {
                case "mic": session.toggleMute(); break
                case "sound": session.toggleDeafen(); break
                case "camera": session.toggleCamera(); break
                case "screen":
                    if (session.screenSharing)
                        controls.stopShareRequested()
                    else
                        controls.sharePickerRequested()
                    break
                case "soundboard":
                    controls.soundboardRequested(button.mapToItem(null, button.width / 2, 0))
                    break
                case "leave": session.leave(); break
                }
            }
        }
    }
}
