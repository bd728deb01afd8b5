pragma Singleton
import QtQuick
import Orvell.Base

// The thread flows, reachable from any view. Every function but canEditThread returns a
// promise; see ThreadFlows.qml for what each resolves with.
QtObject {
    id: threads

    // The flows open their dialogs through Widgets and Dialogs, which a singleton of this module
    // cannot import (a load cycle in Qt 6.4), so they live in an object made on first use.
    property QtObject _flows: null

    function _impl() {
        if (!_flows) {
            const component = Qt.createComponent("ThreadFlows.qml")
            if (component.status === Component.Error) {
                console.warn(component.errorString())
                return null
            }
            _flows = component.createObject(threads)
        }
        return _flows
    }

    // fromMessageId 0: a thread not started from a message.
    function showCreateThreadDialog(context, appState, channelId, fromMessageId) {
        return _impl().showCreateThreadDialog(context, appState, channelId, fromMessageId || 0)
    }
    function showRenameThreadDialog(context, appState, threadId) {
        return _impl().showRenameThreadDialog(context, appState, threadId)
    }
    function deleteThreadWithConfirm(context, appState, threadId) {
        return _impl().deleteThreadWithConfirm(context, appState, threadId)
    }
    function setThreadMuted(context, appState, threadId, muted) {
        return _impl().setThreadMuted(context, appState, threadId, muted === true)
    }
    function canEditThread(appState, threadId) {
        return _impl().canEditThread(appState, threadId)
    }
}
