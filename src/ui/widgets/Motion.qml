pragma Singleton
import QtQuick
import Orvell.Base

// The reduced-motion flag and the durations that follow it. Bindings read `reduced` through
// of(), so a change of the flag re-times every animation at once.
QtObject {
    readonly property bool reduced: Theme.reduceMotion

    function of(ms) {
        return reduced ? 0 : ms
    }
}
