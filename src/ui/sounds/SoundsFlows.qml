import QtQuick
import QtQuick.Dialogs
import Orvell
import Orvell.Base

// How the soundboard's panel and dialogs open and what their answers lead to. Reached through
// the Sounds singleton.
QtObject {
    id: flows

    readonly property Component _panel: Component { SoundboardPanel {} }
    readonly property Component _settings: Component { SoundsSettingsDialog {} }
    readonly property Component _newSound: Component { NewSoundDialog {} }
    readonly property Component _filePicker: Component {
        FileDialog {
            id: picker
            signal picked(url file)
            property url _chosen
            objectName: "soundFilePicker"
            fileMode: FileDialog.OpenFile
            nameFilters: SoundRules.fileFilters
            onSelectedFileChanged: if (selectedFile.toString() !== "") _chosen = selectedFile
            onAccepted: {
                let file = selectedFile
                if (file.toString() === "" && selectedFiles.length > 0)
                    file = selectedFiles[0]
                if (file.toString() === "")
                    file = _chosen
                picked(file)
            }
            onRejected: picked("")
        }
    }

    function _onScreen(item) {
        return item && typeof item.visible === "boolean" && Kit.rootOf(item) !== null
    }

    // Above `anchor` (a point in the window), sized for the session's server. Resolves once
    // closed.
    function showSoundboard(context, anchor, appState, voice) {
        return new Promise(function(resolve) {
            const root = Kit.rootOf(context)
            const guildId = voice && voice.connected ? voice.guildId : 0
            const panel = root ? flows._panel.createObject(root, {
                appState: appState || null,
                voice: voice || null,
                guildId: guildId,
                anchor: anchor
            }) : null
            if (!panel) {
                resolve(undefined)
                return
            }
            panel.closed.connect(function() {
                const alive = panel && typeof panel.destroy === "function"
                const manage = alive && panel.manageRequested
                if (alive)
                    panel.destroy()
                // "Добавить" closes the panel first, then opens the server's sounds.
                if (manage && root)
                    flows.showSoundsSettings(root, appState, voice, guildId).then(resolve)
                else
                    resolve(undefined)
            })
            panel.open()
        })
    }

    // The server's sounds in a dialog. Resolves once closed.
    function showSoundsSettings(context, appState, voice, guildId) {
        return Widgets.showAppDialog(_settings, context, undefined, {
            appState: appState || null,
            voice: voice || null,
            guildId: guildId
        })
    }

    // Chooses a file, checks it and opens the add dialog. Resolves with true once added.
    function addSound(context, appState, voice, guildId) {
        return new Promise(function(resolve) {
            const root = Kit.rootOf(context)
            if (!root) {
                resolve(false)
                return
            }
            // Kept by the window rather than by `context`, which may go away meanwhile.
            const picker = flows._filePicker.createObject(root)
            picker.picked.connect(function(file) {
                picker.destroy()
                if (file.toString() === "" || !flows._onScreen(context)) {
                    resolve(false)
                    return
                }
                const sound = SoundRules.readSound(file)
                if (sound.error !== undefined) {
                    Widgets.showSnack(context, sound.error)
                    resolve(false)
                    return
                }
                Widgets.showAppDialog(flows._newSound, context, undefined, {
                    appState: appState || null,
                    guildId: guildId,
                    fileName: sound.name,
                    bytes: sound.bytes,
                    suggested: sound.suggested
                }).then(result => resolve(result === true))
            })
            picker.open()
        })
    }
}
