pragma Singleton
import QtQuick
import Orvell.Base

// Opens profile cards from anywhere: at a point of the window, or beside the item that was
// clicked. Each returns a promise that resolves once the card has closed.
QtObject {
    id: profiles

    // Loaded when first needed: as a static type it would make this singleton depend on a
    // file that imports the module it belongs to.
    property Component _popupComponent: null

    // `anchor`: a point in the window's coordinates, or null for the middle.
    function showProfile(context, appState, actions, voice, userId, guildId, anchor) {
        return new Promise(function(resolve) {
            const root = Kit.rootOf(context)
            if (!root || !userId) {
                resolve()
                return
            }
            if (!profiles._popupComponent) {
                profiles._popupComponent = Qt.createComponent("ProfilePopup.qml")
                if (profiles._popupComponent.status === Component.Error)
                    console.warn(profiles._popupComponent.errorString())
            }
            const anchored = anchor !== undefined && anchor !== null
            const place = ProfileRules.cardPlacement(root.width, root.height, anchored,
                                                     anchored ? anchor.x : 0, anchored ? anchor.y : 0)
            const popup = profiles._popupComponent.createObject(root, {
                appState: appState || null,
                actions: actions || null,
                voice: voice || null,
                userId: userId,
                guildId: guildId || 0,
                place: place
            })
            if (!popup) {
                resolve()
                return
            }
            popup.closed.connect(function() {
                // Also reached while the window itself goes away.
                if (popup && typeof popup.destroy === "function")
                    popup.destroy()
                resolve()
            })
            popup.open()
        })
    }

    // Anchored at the top-right corner of `context`, the item that was clicked; in the middle
    // when it has no size.
    function showProfileFrom(context, appState, actions, voice, userId, guildId) {
        const root = Kit.rootOf(context)
        let anchor = null
        if (root && context.width > 0 && context.height > 0)
            anchor = context.mapToItem(root, context.width, 0)
        return showProfile(context, appState, actions, voice, userId, guildId, anchor)
    }
}
