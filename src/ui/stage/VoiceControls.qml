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

    spacing: 12

    VoiceSession {
        id: session
        voice: controls.voice
        appState: controls.appState
    }

    Repeater {
        model: session.controls
        StageButton {
            id: button
            required property string controlId
            required property string controlIcon
            required property string controlTooltip
            required property bool controlRed
            required property bool controlActive
            readonly property var entry: ({ id: controlId })
            objectName: "control-" + controlId
            icon: "qrc:/assets/icons/" + controlIcon + ".svg"
            tooltip: controlTooltip
            red: controlRed
            active: controlActive
            onTapped: {
                switch (entry.id) {
                case "mic": session.toggleMute(); break
                case "sound": session.toggleDeafen(); break
                case "camera": session.toggleCamera(); break
                case "screen":
                    if (session.screenSharing)
                        session.stopScreenShare()
                    else
                        Share.showSharePicker(controls, controls.voice)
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
