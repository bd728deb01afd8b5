pragma Singleton
import QtQuick
import Orvell.Base

// The home side's dialogs, reachable from any view. Every function returns a promise; see
// SocialFlows.qml for what each resolves with.
QtObject {
    id: social

    // The flows open their dialogs through Widgets, which a singleton of this module cannot
    // import (a load cycle in Qt 6.4), so they live in an object made on first use.
    property QtObject _flows: null

    function _impl() {
        if (!_flows) {
            const component = Qt.createComponent("SocialFlows.qml")
            if (component.status === Component.Error) {
                console.warn(component.errorString())
                return null
            }
            _flows = component.createObject(social)
        }
        return _flows
    }

    function showNewConversationDialog(context, actions, appState, group) {
        return _impl().showNewConversationDialog(context, actions, appState, group === true)
    }
    function showAddMemberDialog(context, actions, appState, conversationId) {
        return _impl().showAddMemberDialog(context, actions, appState, conversationId)
    }
}
