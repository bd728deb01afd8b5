import QtQuick
import Orvell
import Orvell.Base

// How the forward dialog opens and what its answer leads to. Reached through the Lookup
// singleton.
QtObject {
    readonly property Component _forward: Component { ForwardDialog {} }

    // Resolves with true once the message went to at least one target (the snack bar says
    // where); false when the dialog was dismissed.
    function showForwardDialog(context, appState, channelId, messageId) {
        return Widgets.showAppDialog(_forward, context, undefined, {
            appState: appState,
            channelId: channelId,
            messageId: messageId
        }).then(result => {
            if (typeof result !== "string" || result === "")
                return false
            Widgets.showSnack(context, result)
            return true
        })
    }
}
