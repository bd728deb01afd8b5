import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The editor of one role: its name, colour, grouping, self-assignment, position and rights.
// Nothing is sent before "Сохранить".
Flickable {
    id: pane
    objectName: "roleEditor"
    property var appState: null
    property real roleId: 0

    contentWidth: width
    contentHeight: column.implicitHeight + 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    // Takes the role's values once: later store changes do not overwrite the user's edits.
    RoleEditor {
        id: editor
        appState: pane.appState
        roleId: pane.roleId
        onLoadedChanged: if (loaded) nameField.text = name
    }

    function save() {
        Widgets.guarded(pane, () => Widgets.wait(editor.save())).then(ok => {
            if (ok && Kit.rootOf(pane) !== null)
                Widgets.showSnack(pane, "Роль сохранена")
        })
    }
    function remove() {
        const name = editor.storedName
        Dialogs.confirm(pane, "Удалить роль «" + name + "»?", "Удалить роль", "Удалить").then(yes => {
            if (yes)
                Widgets.guarded(pane, () => Widgets.wait(editor.remove()))
        })
    }

    component Label: Text {
        textFormat: Text.PlainText
        color: Theme.muted
        font.pixelSize: 12 * Theme.textScale
        font.bold: true
        font.letterSpacing: 0.4
    }
    component SwitchRow: RowLayout {
        id: switchRow
        property string text: ""
        property alias checked: toggle.checked
        property alias toggle: toggle
        Layout.fillWidth: true
        Layout.topMargin: 14
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: switchRow.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textStrong
            font.pixelSize: 14.5 * Theme.textScale
        }
        AppSwitch {
            id: toggle
            Accessible.name: switchRow.text
        }
    }

    ColumnLayout {
        id: column
        width: pane.width - 8
        spacing: 0
        visible: editor.loaded

        LabeledField {
            id: nameField
            objectName: "roleName"
            Layout.fillWidth: true
            label: "НАЗВАНИЕ РОЛИ"
            Component.onCompleted: if (editor.loaded) text = editor.name
            field.onTextChanged: if (editor.loaded) editor.name = field.text
        }

        Label {
            Layout.topMargin: 14
            text: "ЦВЕТ"
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8
            Repeater {
                model: editor.colorChoices
                delegate: Rectangle {
                    id: swatch
                    required property int rgb
                    objectName: "roleColor-" + rgb
                    width: 30
                    height: 30
                    radius: 6
                    color: rgb < 0 ? Theme.input : "#" + ("000000" + rgb.toString(16)).slice(-6)
                    border.width: editor.color === rgb ? 2 : 0
                    border.color: "white"
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: rgb < 0 ? "Без цвета" : "Цвет #" + ("000000" + rgb.toString(16)).slice(-6)
                    Accessible.checked: editor.color === rgb
                    SvgIcon {
                        visible: swatch.rgb < 0
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        source: "qrc:/assets/icons/blocked.svg"
                        color: Theme.muted
                    }
                    TapHandler {
                        onTapped: editor.chooseColor(swatch.rgb)
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
        }

        SwitchRow {
            objectName: "roleHoist"
            text: "Показывать отдельно в списке участников"
            checked: editor.hoist
            toggle.onToggled: editor.hoist = toggle.checked
        }
        SwitchRow {
            id: selfAssign
            objectName: "roleSelfAssignable"
            text: "Можно выбрать при вступлении"
            checked: editor.selfAssignable
            toggle.enabled: editor.selfAssignableEnabled
            toggle.onToggled: {
                editor.selfAssignable = toggle.checked
                // A refused change puts the switch back.
                toggle.checked = Qt.binding(() => editor.selfAssignable)
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: "Самоназначаемые роли не могут давать права управления сервером."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 12 * Theme.textScale
        }

        RowLayout {
            Layout.topMargin: 14
            spacing: 8
            Text {
                text: "Позиция (выше — главнее):"
                textFormat: Text.PlainText
                color: Theme.textStrong
                font.pixelSize: 14.5 * Theme.textScale
            }
            IconAction {
                objectName: "roleLower"
                icon: "qrc:/assets/icons/minus.svg"
                tooltip: "Ниже"
                Accessible.role: Accessible.Button
                Accessible.name: "Ниже"
                onTapped: editor.lower()
            }
            Text {
                objectName: "rolePosition"
                Layout.minimumWidth: 28
                horizontalAlignment: Text.AlignHCenter
                text: editor.position
                textFormat: Text.PlainText
                color: Theme.textStrong
                font.pixelSize: 15 * Theme.textScale
                font.weight: Font.DemiBold
            }
            IconAction {
                objectName: "roleRaise"
                icon: "qrc:/assets/icons/plus.svg"
                tooltip: "Выше"
                Accessible.role: Accessible.Button
                Accessible.name: "Выше"
                onTapped: editor.raise()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 24
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 1
                color: Theme.divider
            }
        }
        Label { text: "ПРАВА" }
        Repeater {
            model: editor.permissions
            delegate: HoverBox {
                id: check
                required property real bit
                required property string label
                required property string explanation
                required property bool checked
                objectName: "rolePermission-" + bit
                Layout.fillWidth: true
                Layout.topMargin: 4
                implicitHeight: texts.implicitHeight + 16
                radius: 8
                tappable: true
                Accessible.role: Accessible.CheckBox
                Accessible.name: label
                Accessible.description: explanation
                Accessible.checked: checked
                onTapped: editor.setPermission(bit, !checked)

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 12
                    ColumnLayout {
                        id: texts
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: check.label
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textStrong
                            font.pixelSize: 14.5 * Theme.textScale
                        }
                        Text {
                            Layout.fillWidth: true
                            text: check.explanation
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.muted
                            font.pixelSize: 12.5 * Theme.textScale
                        }
                    }
                    SvgIcon {
                        width: 22
                        height: 22
                        source: check.checked ? "qrc:/assets/icons/check_box.svg"
                                              : "qrc:/assets/icons/check_box_empty.svg"
                        color: check.checked ? Theme.accent : Theme.muted
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            AppButton {
                objectName: "roleDelete"
                flat: true
                textColor: Theme.red
                text: "Удалить роль"
                onClicked: pane.remove()
            }
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "roleSave"
                text: "Сохранить"
                onClicked: pane.save()
            }
        }
    }
}
