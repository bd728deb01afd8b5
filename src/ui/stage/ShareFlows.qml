import QtQuick
import Orvell
import Orvell.Base

QtObject {
    readonly property Component _picker: Component { SharePicker {} }

    function showSharePicker(context, voice) {
        return Widgets.showAppDialog(_picker, context, undefined, { voice: voice || null })
            .then(result => result === true)
    }
}
