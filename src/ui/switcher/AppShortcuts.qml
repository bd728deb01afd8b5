import QtQuick
import Orvell
import Orvell.Base

// The application-wide keyboard shortcuts of the home screen. They are window shortcuts, so
// they also work while a text field such as the composer has the focus; only these exact
// combinations are taken (plain Up still reaches the composer). A modal dialog blocks them.
// Holding a key repeats its action.
Item {
    id: keys
    objectName: "appShortcuts"
    property var appState: null
    // StoreActions, for the quick switcher's conversations with friends.
    property var actions: null
    // VoiceView; without one, mute, deafen and joining voice channels do nothing.
    property var voice: null
    // Ctrl + Comma: the home screen opens the settings.
    signal settingsRequested()

    function openQuickSwitcher() {
        return Switcher.showQuickSwitcher(keys, keys.appState, keys.actions, keys.voice)
    }
    function openShortcutsHelp() {
        return Switcher.showShortcutsHelp(keys)
    }

    KeyNavigator {
        id: navigator
        appState: keys.appState
    }

    Shortcut {
        sequence: "Ctrl+K"
        context: Qt.WindowShortcut
        onActivated: keys.openQuickSwitcher()
    }
    Shortcut {
        sequence: "Alt+Up"
        context: Qt.WindowShortcut
        onActivated: navigator.moveChannel(-1)
    }
    Shortcut {
        sequence: "Alt+Down"
        context: Qt.WindowShortcut
        onActivated: navigator.moveChannel(1)
    }
    Shortcut {
        sequence: "Ctrl+Alt+Up"
        context: Qt.WindowShortcut
        onActivated: navigator.moveGuild(-1)
    }
    Shortcut {
        sequence: "Ctrl+Alt+Down"
        context: Qt.WindowShortcut
        onActivated: navigator.moveGuild(1)
    }
    Shortcut {
        sequence: "Ctrl+Shift+M"
        context: Qt.WindowShortcut
        onActivated: {
            if (keys.voice)
                keys.voice.toggleMute()
        }
    }
    Shortcut {
        sequence: "Ctrl+Shift+D"
        context: Qt.WindowShortcut
        onActivated: {
            if (keys.voice)
                keys.voice.toggleDeafen()
        }
    }
    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.WindowShortcut
        onActivated: keys.settingsRequested()
    }
    Shortcut {
        sequence: "Ctrl+/"
        context: Qt.WindowShortcut
        onActivated: keys.openShortcutsHelp()
    }
}
