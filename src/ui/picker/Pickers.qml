pragma Singleton
import QtQuick
import Orvell.Base

// Opens the emoji and sticker pickers over the window of `context`, near `anchor` (a point in
// window coordinates), and resolves with the choice: undefined when dismissed.
QtObject {
    id: pickers

    // Loaded when first needed: as static types they would make this singleton depend on
    // files that import the module it belongs to.
    property Component _emojiComponent: null
    property Component _stickerComponent: null

    function _component(name) {
        const component = Qt.createComponent(name)
        if (component.status === Component.Error)
            console.warn(component.errorString())
        return component
    }

    function _show(component, context, properties) {
        return new Promise(function(resolve) {
            const root = Kit.rootOf(context)
            const popup = root ? component.createObject(root, properties) : null
            if (!popup) {
                resolve(undefined)
                return
            }
            popup.closed.connect(function() {
                // Also reached while the window itself goes away.
                const alive = popup && typeof popup.destroy === "function"
                const result = alive ? popup.result : undefined
                if (alive)
                    popup.destroy()
                resolve(result)
            })
            popup.open()
        })
    }

    // Resolves with the chosen emoji's text (a server emoji's token), or undefined.
    function showEmojiPicker(context, anchor, appState, preferGuildId) {
        if (!pickers._emojiComponent)
            pickers._emojiComponent = pickers._component("EmojiPicker.qml")
        return pickers._show(pickers._emojiComponent, context, {
            appState: appState || null,
            anchor: anchor,
            preferGuildId: preferGuildId || 0
        })
    }

    // Resolves with { id, fileId, name, animated } of the chosen sticker, or undefined.
    function showStickerPicker(context, anchor, appState) {
        if (!pickers._stickerComponent)
            pickers._stickerComponent = pickers._component("StickerPicker.qml")
        return pickers._show(pickers._stickerComponent, context, {
            appState: appState || null,
            anchor: anchor
        })
    }
}
