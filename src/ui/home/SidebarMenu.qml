import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// The pop-up menu of the sidebars and the user panel. An entry is
// { id, label, kind, icon, color, subtitle, checked, presence, height, value }, kind one of
// "action" (the default), "divider", "choice" (a radio row), "status" (a presence row) and
// "volume" (a slider, not selectable); `leadingIcon` draws an icon before the label. Choosing a row closes the menu and hands its id on.
Popup {
    id: menu
    objectName: "sidebarMenu"
    property var entries: []
    property real minWidth: 0
    property var handler: null
    property var onVolume: null

    // Opens at (x, y) of `item`, kept inside the window.
    function show(item, x, y, list, chosen, volume) {
        entries = list
        handler = chosen
        onVolume = volume === undefined ? null : volume
        const at = item.mapToItem(Overlay.overlay, x, y)
        menu.x = at.x
        menu.y = at.y
        open()
    }

    function choose(id) {
        const run = handler
        close()
        if (run)
            run(id)
    }

    parent: Overlay.overlay
    padding: 6
    margins: 8
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: { handler = null; onVolume = null }

    background: Rectangle {
        color: Theme.tooltip
        radius: 8
        border.color: Theme.rail
    }

    contentItem: Column {
        id: column
        width: Math.max(menu.minWidth - menu.leftPadding - menu.rightPadding, implicitWidth)
        Repeater {
            model: menu.entries
            delegate: Item {
                id: entry
                required property var modelData
                readonly property string kind: modelData.kind || "action"
                readonly property color tint: modelData.color !== undefined ? modelData.color : Theme.text
                objectName: "menuEntry-" + (modelData.id || kind)
                width: Math.max(column.width, implicitWidth)
                // Room for the trailing icon, radio mark or check.
                readonly property bool trailing: kind === "choice" || kind === "status"
                                                 || (modelData.icon || "") !== ""
                implicitWidth: kind === "volume" ? 220 : row.implicitWidth + 24 + (trailing ? 32 : 0)
                implicitHeight: kind === "divider" ? 9
                              : kind === "volume" ? 48
                              : modelData.height !== undefined ? modelData.height
                              : kind === "choice" ? 32 : kind === "status" ? 40 : 36

                Rectangle {
                    visible: entry.kind === "divider"
                    anchors.verticalCenter: parent.verticalCenter
                    x: 6
                    width: parent.width - 12
                    height: 1
                    color: Theme.divider
                }

                Rectangle {
                    anchors.fill: parent
                    visible: entry.kind !== "divider" && entry.kind !== "volume"
                    radius: 4
                    color: hover.hovered ? Theme.hover : "transparent"
                    HoverHandler { id: hover }
                    TapHandler { onTapped: menu.choose(entry.modelData.id) }
                }

                Row {
                    id: row
                    visible: entry.kind !== "divider" && entry.kind !== "volume"
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10

                    SvgIcon {
                        visible: (entry.modelData.leadingIcon || "") !== ""
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        source: entry.modelData.leadingIcon || ""
                        color: Theme.muted
                    }
                    PresenceDot {
                        visible: entry.kind === "status"
                        anchors.verticalCenter: parent.verticalCenter
                        size: 12
                        presence: entry.modelData.presence || "offline"
                        cutout: Theme.tooltip
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: entry.modelData.label || ""
                            textFormat: Text.PlainText
                            color: entry.kind === "status" ? Theme.textStrong : entry.tint
                            font.pixelSize: (entry.kind === "choice" ? 13.5 : 14) * Theme.textScale
                        }
                        Text {
                            visible: (entry.modelData.subtitle || "") !== ""
                            text: entry.modelData.subtitle || ""
                            textFormat: Text.PlainText
                            color: Theme.muted
                            font.pixelSize: 11.5 * Theme.textScale
                        }
                    }
                }
                // The trailing mark: the row's icon, a radio mark or the current status's check.
                SvgIcon {
                    visible: entry.kind === "action" && (entry.modelData.icon || "") !== ""
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    source: entry.modelData.icon || ""
                    color: entry.tint
                }
                Rectangle {
                    visible: entry.kind === "choice"
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    radius: 8
                    color: "transparent"
                    border.width: 2
                    border.color: entry.modelData.checked ? Theme.accent : Theme.muted
                    Rectangle {
                        anchors.centerIn: parent
                        width: 8
                        height: 8
                        radius: 4
                        visible: entry.modelData.checked === true
                        color: Theme.accent
                    }
                }
                SvgIcon {
                    visible: entry.kind === "status" && entry.modelData.checked === true
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    source: "qrc:/assets/icons/check.svg"
                    color: Theme.accent
                }

                Column {
                    visible: entry.kind === "volume"
                    x: 10
                    width: parent.width - 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Row {
                        width: parent.width
                        Text {
                            width: parent.width - valueLabel.width
                            text: entry.modelData.label || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.text
                            font.pixelSize: 13 * Theme.textScale
                        }
                        Text {
                            id: valueLabel
                            objectName: "volumeLabel"
                            text: Math.round(slider.value * 100) + "%"
                            textFormat: Text.PlainText
                            color: Theme.muted
                            font.pixelSize: 13 * Theme.textScale
                        }
                    }
                    Slider {
                        id: slider
                        objectName: "volumeSlider"
                        visible: entry.kind === "volume"
                        width: parent.width
                        height: 20
                        from: 0
                        to: 2
                        stepSize: 0.1
                        snapMode: Slider.SnapAlways
                        value: entry.modelData.value !== undefined ? entry.modelData.value : 1
                        onMoved: if (menu.onVolume) menu.onVolume(value)
                    }
                }
            }
        }
    }
}
