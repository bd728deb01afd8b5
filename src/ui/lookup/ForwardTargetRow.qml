import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A target of the forward dialog: its sign ("@", a thread or "#"), title, where it is, and the
// tick box. A tap anywhere on the row toggles it.
HoverBox {
    id: row
    // Named apart from the list's roles, which the delegate declares.
    property string label: ""
    property string caption: ""
    property string kind: "hash"
    property bool ticked: false

    radius: 8
    tappable: true
    implicitHeight: 48

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 10

        Item {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Text {
                anchors.centerIn: parent
                visible: row.kind === "at"
                text: "@"
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: 18 * Theme.textScale
                font.weight: Font.DemiBold
            }
            SvgIcon {
                anchors.fill: parent
                visible: row.kind !== "at"
                source: row.kind === "forum" ? "qrc:/assets/icons/forum.svg"
                                             : "qrc:/assets/icons/hash.svg"
                color: Theme.muted
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text {
                Layout.fillWidth: true
                text: row.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.textStrong
                font.pixelSize: 14.5 * Theme.textScale
            }
            Text {
                Layout.fillWidth: true
                visible: row.caption !== ""
                text: row.caption
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.muted
                font.pixelSize: 12 * Theme.textScale
            }
        }
        SvgIcon {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            source: row.ticked ? "qrc:/assets/icons/check_box.svg"
                               : "qrc:/assets/icons/check_box_empty.svg"
            color: row.ticked ? Theme.accent : Theme.muted
        }
    }
}
