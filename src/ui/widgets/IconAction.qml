import QtQuick
import Orvell
import Orvell.Base

// An icon button with a tooltip: bright when hovered or selected, muted otherwise.
HoverBox {
    id: action
    property url icon
    property string tooltip: ""
    property color iconColor: "transparent" // transparent: follow the state
    property real iconSize: 20
    property bool selected: false

    radius: 10
    padding: 6
    tappable: true
    hasFixedColor: selected
    fixedColor: Theme.selected

    SvgIcon {
        width: action.iconSize
        height: action.iconSize
        source: action.icon
        color: action.iconColor.a > 0 ? action.iconColor
             : (action.hovered || action.selected) ? Theme.textStrong : Theme.muted
    }

    AppToolTip {
        visible: action.hovered && action.tooltip !== ""
        text: action.tooltip
    }
}
