import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The role editor's menu: every role of the server as a check row. Choosing one closes the
// menu and asks for the opposite of the member's current state.
Popup {
    id: menu
    objectName: "profileRoleMenu"
    // A model with the roles roleId, roleName, roleColor, hasColor and checked.
    property var roles: null

    signal chosen(real roleId, bool has)

    function show(item, x, y) {
        const at = item.mapToItem(Overlay.overlay, x, y)
        menu.x = at.x
        menu.y = at.y
        open()
    }

    parent: Overlay.overlay
    padding: 6
    margins: 8
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: Theme.tooltip
        radius: 8
        border.color: Theme.rail
    }

    contentItem: Flickable {
        implicitWidth: 240
        implicitHeight: Math.min(rows.implicitHeight, 48 * 6)
        contentHeight: rows.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: rows
            width: parent.width
            Repeater {
                model: menu.roles
                delegate: HoverBox {
                    id: roleRow
                    required property real roleId
                    required property string roleName
                    required property color roleColor
                    required property bool hasColor
                    required property bool checked
                    objectName: "roleRow-" + roleName
                    width: rows.width
                    height: 48
                    radius: 4
                    tappable: true
                    onTapped: {
                        const id = roleRow.roleId
                        const has = !roleRow.checked
                        menu.close()
                        menu.chosen(id, has)
                    }

                    Text {
                        x: 10
                        width: parent.width - 20 - check.width - 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: roleRow.roleName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: roleRow.hasColor ? roleRow.roleColor : Theme.text
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                    }
                    SvgIcon {
                        id: check
                        x: parent.width - width - 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        source: roleRow.checked ? "qrc:/assets/icons/check_box.svg"
                                                          : "qrc:/assets/icons/check_box_empty.svg"
                        color: roleRow.checked ? Theme.accent : Theme.muted
                    }
                }
            }
        }
    }
}
