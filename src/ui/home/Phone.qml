pragma Singleton
import QtQuick
import Orvell.Base

// The phone layout's helpers for views that also live in it.
QtObject {
    id: phone

    property Component _sheetComponent: null

    // The back action of the nearest PhoneBack around `item`, or null outside the phone layout.
    function backOf(item) {
        for (let at = item; at; at = at.parent) {
            if (at.isPhoneBack === true)
                return at.action
        }
        return null
    }

    // A modal bottom sheet in the sidebar colour holding `component` at 75 % of the height.
    function showPhoneSheet(context, component) {
        const root = Kit.rootOf(context)
        if (!root)
            return null
        if (!_sheetComponent)
            _sheetComponent = Qt.createComponent("PhoneSheet.qml")
        if (_sheetComponent.status === Component.Error) {
            console.warn(_sheetComponent.errorString())
            return null
        }
        const sheet = _sheetComponent.createObject(root, { body: component })
        sheet.closed.connect(function() {
            if (sheet && typeof sheet.destroy === "function")
                sheet.destroy()
        })
        sheet.open()
        return sheet
    }
}
