import QtQuick
import Orvell
import Orvell.Base

// A radio button's mark: a ring, filled in the middle when checked.
Rectangle {
    property bool checked: false
    width: 18
    height: 18
    radius: 9
    color: "transparent"
    border.width: 2
    border.color: checked ? Theme.controls.radioOn : Theme.controls.radioOff

    Rectangle {
        anchors.centerIn: parent
        visible: parent.checked
        width: 8
        height: 8
        radius: 4
        color: Theme.controls.radioOn
    }
}
