import QtQuick
import Orvell
import Orvell.Base

// How the thread dialogs open and what their answers lead to. Reached through the Threads
// singleton.
QtObject {
    readonly property ThreadActions _actions: ThreadActions {}

    // The store calls for `appState` (there is one store; the calls hold on to it themselves).
    function _with(appState) {
        _actions.state = appState || null
        return _actions
    }

    // Resolves with true once the thread was created; the store opens it.
    function showCreateThreadDialog(context, appState, channelId, fromMessageId) {
        const actions = _with(appState)
        const author = fromMessageId ? actions.authorName(channelId, fromMessageId) : ""
        return Dialogs.showTextFormDialog(context, {
            title: "Новая ветка",
            label: "НАЗВАНИЕ ВЕТКИ",
            icon: "qrc:/assets/icons/forum.svg",
            hint: "О чём поговорим?",
            initial: fromMessageId ? actions.suggestedName(channelId, fromMessageId) : "",
            subtitle: author !== "" ? ThreadRules.fromMessageSubtitle(author) : "",
            button: "Создать ветку",
            submit: name => Widgets.wait(_with(appState).createThread(channelId, name,
                                                                     fromMessageId))
        })
    }

    // Resolves with true once renamed.
    function showRenameThreadDialog(context, appState, threadId) {
        return Dialogs.showTextFormDialog(context, {
            title: "Переименовать ветку",
            label: "НАЗВАНИЕ ВЕТКИ",
            icon: "qrc:/assets/icons/forum.svg",
            initial: _with(appState).threadName(threadId),
            button: "Сохранить",
            submit: name => Widgets.wait(_with(appState).renameThread(threadId, name))
        })
    }

    // Resolves with true once deleted; false when not confirmed or failed (a toast says why).
    function deleteThreadWithConfirm(context, appState, threadId) {
        const name = _with(appState).threadName(threadId)
        return Dialogs.confirm(context, ThreadRules.deleteQuestion(name), "Удалить ветку",
                               "Удалить").then(ok => {
            if (!ok)
                return false
            return Widgets.guarded(context,
                                   () => Widgets.wait(_with(appState).deleteThread(threadId)))
        })
    }

    // Resolves with true once changed; a failure shows as a toast.
    function setThreadMuted(context, appState, threadId, muted) {
        return Widgets.guarded(context,
                               () => Widgets.wait(_with(appState).setThreadMuted(threadId, muted)))
    }

    function canEditThread(appState, threadId) {
        return _with(appState).canEditThread(threadId)
    }
}
