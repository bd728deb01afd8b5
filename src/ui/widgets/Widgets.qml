pragma Singleton
import QtQuick
import Orvell.Base

// Dialogs, the toast and guarded actions, reachable from any view.
QtObject {
    id: widgets

    property var _toast: null
    // Loaded when first needed: as static types they would make this singleton depend on
    // files that import the module it belongs to.
    property Component _toastComponent: null
    property Component _routeComponent: null

    function _component(name) {
        const component = Qt.createComponent(name)
        if (component.status === Component.Error)
            console.warn(component.errorString())
        return component
    }

    // Shows `message` as the window's single toast, above every dialog. Without a window to
    // show it in, nothing happens.
    function showSnack(context, message) {
        const root = Kit.rootOf(context)
        if (!root)
            return
        if (widgets._toast) {
            // Replaced at once, without its exit.
            widgets._toast.destroy()
            widgets._toast = null
        }
        if (!_toastComponent)
            _toastComponent = _component("Toast.qml")
        const id = Kit.showSnack(message)
        const toast = _toastComponent.createObject(root, { toastId: id, message: message })
        widgets._toast = toast
        toast.finished.connect(function() {
            if (Kit.finishSnack(id) && widgets._toast === toast)
                widgets._toast = null
            if (toast && typeof toast.destroy === "function")
                toast.destroy()
        })
        toast.open()
    }

    // Opens `component` (usually framed by AppDialog) as a modal dialog over the window of
    // `context`. Resolves with what the dialog passed to done(), or undefined when it was
    // dismissed. `properties` are given to the content as it is made.
    function showAppDialog(component, context, barrierColor, properties) {
        return new Promise(function(resolve) {
            const root = Kit.rootOf(context)
            if (!root) {
                resolve(undefined)
                return
            }
            if (!widgets._routeComponent)
                widgets._routeComponent = widgets._component("DialogRoute.qml")
            const props = barrierColor === undefined ? {} : { barrierColor: barrierColor }
            const route = widgets._routeComponent.createObject(root, props)
            const content = component.createObject(route.contentItem, properties || {})
            if (content && "route" in content)
                content.route = route
            route.content = content
            route.closed.connect(function() {
                // Also reached while the window itself goes away.
                const alive = route && typeof route.destroy === "function"
                const result = alive ? route.result : undefined
                if (alive)
                    route.destroy()
                resolve(result)
            })
            route.open()
        })
    }

    // Runs `action` (a function, possibly returning a promise). Resolves with true when it
    // completes; when it fails, shows the error as a toast (if `context` is still on screen)
    // and resolves with false. Nothing is thrown on.
    function guarded(context, action) {
        return new Promise(function(resolve) {
            try {
                Promise.resolve(action()).then(function() {
                    resolve(true)
                }, function(error) {
                    widgets._report(context, error)
                    resolve(false)
                })
            } catch (error) {
                widgets._report(context, error)
                resolve(false)
            }
        })
    }

    // A promise for a store call (a PendingCall): resolves with its value, or rejects with an
    // Error carrying the service's message.
    function wait(call) {
        return new Promise(function(resolve, reject) {
            if (!call) {
                reject(new Error("Нет соединения с сервером"))
                return
            }
            call.finished.connect(function(ok, error, value) {
                if (ok)
                    resolve(value)
                else
                    reject(new Error(error))
            })
        })
    }

    function _report(context, error) {
        if (!context || !context.visible || !Kit.rootOf(context))
            return
        const text = error && error.message !== undefined ? error.message : String(error)
        showSnack(context, text)
    }
}
