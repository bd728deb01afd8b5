import QtQuick
import Orvell
import Orvell.Base

// How each server and channel dialog is opened and what its answer leads to. Reached through
// the Dialogs singleton.
QtObject {
    id: flows

    readonly property Component _confirm: Component { ConfirmDialog {} }
    readonly property Component _textForm: Component { TextFormDialog {} }
    readonly property Component _addGuild: Component { AddGuildDialog {} }
    readonly property Component _createGuild: Component { CreateGuildDialog {} }
    readonly property Component _onboarding: Component { JoinOnboarding {} }
    readonly property Component _invite: Component { InviteDialog {} }
    readonly property Component _slowmode: Component { SlowmodeDialog {} }
    readonly property Component _imagePicker: Component { ImagePicker {} }

    function _open(context, component, properties) {
        return Widgets.showAppDialog(component, context, undefined, properties)
    }

    function _onScreen(item) {
        return !!item && item.visible === true && Kit.rootOf(item) !== null
    }

    // Resolves with true only when the action button was pressed.
    function confirm(context, message, title, action) {
        return _open(context, _confirm, {
            message: message || "",
            title: title || "",
            action: action || "Удалить"
        }).then(result => result === true)
    }

    // options: { label, submit(text, form) → promise, button, title, hint, initial, icon,
    // subtitle }. Resolves with true when the submit action succeeded and the dialog closed.
    function showTextFormDialog(context, options) {
        const o = options || {}
        return _open(context, _textForm, {
            label: o.label || "",
            submit: o.submit || null,
            button: o.button || "",
            title: o.title || "",
            hint: o.hint || "",
            initial: o.initial || "",
            icon: o.icon || "",
            subtitle: o.subtitle || ""
        }).then(result => result === true)
    }

    // A text or voice channel in the server, in the category when one is given. Resolves with
    // true once created.
    function showCreateChannelDialog(context, actions, guildId, voice, categoryId) {
        const isVoice = voice === true
        return showTextFormDialog(context, {
            label: "НАЗВАНИЕ КАНАЛА",
            button: "Создать канал",
            title: isVoice ? "Создать голосовой канал" : "Создать текстовый канал",
            hint: isVoice ? "Болталка" : "новый-канал",
            icon: isVoice ? "qrc:/assets/icons/volume.svg" : "qrc:/assets/icons/hash.svg",
            submit: name => Widgets.wait(actions.createChannel(guildId, name, isVoice,
                                                               categoryId ? categoryId : 0))
        })
    }

    // The chooser between creating and joining; resolves with what the chosen dialog does
    // (false when closed without a choice).
    function showAddGuildDialog(context, actions, appState) {
        return _open(context, _addGuild, {}).then(choice => {
            if (choice === "create")
                return showCreateGuildDialog(context, actions, appState)
            if (choice === "join")
                return showJoinDialog(context, actions)
            return false
        })
    }

    // Resolves with true once the server was created (the store then selects it).
    function showCreateGuildDialog(context, actions, appState) {
        return _open(context, _createGuild, {
            storeActions: actions,
            initialName: DialogRules.defaultGuildName(appState ? appState.myName : "")
        }).then(result => result === true)
    }

    // Joining by code or pasted link: the preview's onboarding opens over the busy form, and
    // the form closes when that is done, cancelled or not. Resolves with true only when the
    // user joined.
    function showJoinDialog(context, actions) {
        let joined = false
        return showTextFormDialog(context, {
            label: "КОД ПРИГЛАШЕНИЯ",
            title: "Присоединиться к серверу",
            subtitle: "Введите код приглашения, который вам прислали.",
            button: "Присоединиться",
            hint: DialogRules.joinHint(),
            submit: (text, form) => {
                // A blank code is refused at once by the store, without a request.
                const code = DialogRules.inviteCode(text)
                return Widgets.wait(actions.invitePreview(code)).then(preview => {
                    return _open(form, _onboarding, { preview: preview })
                }).then(choice => {
                    if (!choice)
                        return undefined
                    return Widgets.wait(actions.joinGuild(code, choice.roleIds, choice.channelId))
                        .then(() => { joined = true })
                })
            }
        }).then(() => joined)
    }

    // The server's invite code and, for those who may manage it, a new code. Resolves when
    // closed.
    function showInviteDialog(context, actions, appState, guildId) {
        return _open(context, _invite, {
            storeActions: actions,
            appState: appState,
            guildId: guildId
        }).then(() => undefined)
    }

    // Resolves with true once the channel's new interval was saved.
    function showSlowmodePicker(context, actions, channelId, channelName, currentSeconds) {
        return _open(context, _slowmode, {
            storeActions: actions,
            channelId: channelId,
            channelName: channelName || "",
            currentSeconds: currentSeconds || 0
        }).then(result => result === true)
    }

    // One picture from the user's files: resolves with { name, bytes } (bytes an ArrayBuffer),
    // or null when nothing was chosen or the file was refused (too large: a toast says so if
    // `context` is still on screen).
    function pickImage(context) {
        return new Promise(resolve => {
            const root = Kit.rootOf(context)
            if (!root) {
                resolve(null)
                return
            }
            // Kept by the window rather than by `context`, which may go away meanwhile.
            const picker = _imagePicker.createObject(root)
            picker.picked.connect(file => {
                picker.destroy()
                if (file.toString() === "") {
                    resolve(null)
                    return
                }
                const picture = DialogRules.readPicture(file)
                if (picture.error !== "") {
                    if (_onScreen(context))
                        Widgets.showSnack(context, picture.error)
                    resolve(null)
                    return
                }
                resolve({ name: picture.name, bytes: picture.bytes })
            })
            picker.open()
        })
    }
}
