import QtQuick
import Orvell
import Orvell.Base

// How the home side's dialogs open and what their answers lead to. Reached through the Social
// singleton.
QtObject {
    readonly property Component _newConversation: Component { NewConversationDialog {} }
    readonly property Component _addMember: Component { AddMemberDialog {} }

    // One person at once, or in group mode the chosen people. Resolves with true once the
    // conversation was opened (the store selects it); a failure leaves the dialog open.
    function showNewConversationDialog(context, actions, appState, group) {
        return Widgets.showAppDialog(_newConversation, context, undefined, {
            storeActions: actions,
            appState: appState,
            group: group
        }).then(result => result === true)
    }

    // The contacts not yet in the group; the chosen one is added. Resolves with true once
    // added.
    function showAddMemberDialog(context, actions, appState, conversationId) {
        return Widgets.showAppDialog(_addMember, context, undefined, {
            appState: appState,
            conversationId: conversationId
        }).then(userId => {
            if (userId === undefined || userId === null)
                return false
            return Widgets.guarded(context, () => Widgets.wait(actions.addGroupMember(conversationId, userId)))
        })
    }
}
