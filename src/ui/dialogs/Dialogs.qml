pragma Singleton
import QtQuick
import Orvell.Base

// The server and channel dialogs and the picture chooser, reachable from any view. Every
// function returns a promise; see DialogFlows.qml for what each resolves with.
QtObject {
    id: dialogs

    // The flows open their dialogs through Widgets, which a singleton of this module cannot
    // import (a load cycle in Qt 6.4), so they live in an object made on first use.
    property QtObject _flows: null

    function _impl() {
        if (!_flows) {
            const component = Qt.createComponent("DialogFlows.qml")
            if (component.status === Component.Error) {
                console.warn(component.errorString())
                return null
            }
            _flows = component.createObject(dialogs)
        }
        return _flows
    }

    function confirm(context, message, title, action) {
        return _impl().confirm(context, message, title, action)
    }
    function showTextFormDialog(context, options) {
        return _impl().showTextFormDialog(context, options)
    }
    function showCreateChannelDialog(context, actions, guildId, voice, categoryId) {
        return _impl().showCreateChannelDialog(context, actions, guildId, voice, categoryId)
    }
    function showAddGuildDialog(context, actions, appState) {
        return _impl().showAddGuildDialog(context, actions, appState)
    }
    function showCreateGuildDialog(context, actions, appState) {
        return _impl().showCreateGuildDialog(context, actions, appState)
    }
    function showJoinDialog(context, actions) {
        return _impl().showJoinDialog(context, actions)
    }
    function showInviteDialog(context, actions, appState, guildId) {
        return _impl().showInviteDialog(context, actions, appState, guildId)
    }
    function showSlowmodePicker(context, actions, channelId, channelName, currentSeconds) {
        return _impl().showSlowmodePicker(context, actions, channelId, channelName, currentSeconds)
    }
    function pickImage(context) {
        return _impl().pickImage(context)
    }
}
