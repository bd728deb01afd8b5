import QtQuick
import Orvell
import Orvell.Base

// How the poll dialog opens. Reached through the Polls singleton.
QtObject {
    readonly property Component _create: Component { CreatePollDialog {} }

    // Resolves with true once the poll was sent; a failure leaves the dialog open with the
    // error.
    function showCreatePollDialog(context, appState, channelId) {
        return Widgets.showAppDialog(_create, context, undefined, {
            appState: appState,
            channelId: channelId
        }).then(result => result === true)
    }
}
