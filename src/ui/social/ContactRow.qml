import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A person in the new-conversation and add-member dialogs: picture, name, and either the login
// and (in group mode) a check box, or, compact, the name alone.
HoverBox {
    id: row
    // Named apart from the list's roles, which the delegates declare.
    property var person: null
    property string name: ""
    property string handle: ""
    property string dot: ""
    property bool checkable: false
    property bool ticked: false
    property bool compact: false

    radius: 10
    tappable: true
    implicitHeight: compact ? 42 : 44

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 10

        Avatar {
            user: row.person
            size: row.compact ? 30 : 32
            presence: row.compact ? "" : row.dot
            cutout: row.hovered ? Theme.hover : Theme.chat
        }
        Text {
            Layout.fillWidth: true
            text: row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.textStrong
            font.pixelSize: 15 * Theme.textScale
        }
        Text {
            visible: !row.compact
            text: row.handle
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }
        SvgIcon {
            visible: row.checkable
            Layout.leftMargin: 0
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            source: row.ticked ? "qrc:/assets/icons/check_box.svg" : "qrc:/assets/icons/check_box_empty.svg"
            color: row.ticked ? Theme.accent : Theme.muted
        }
    }
}
