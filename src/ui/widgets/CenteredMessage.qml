import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The empty-state and error-state view: an icon, a title, an optional line and an optional
// action, centred in its area.
Item {
    id: message
    property url icon
    property string title: ""
    property string subtitle: ""
    default property alias action: actionHolder.data

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 0

        SvgIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            source: message.icon
            color: Theme.faint
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 16
            text: message.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textStrong
            font.pixelSize: 18 * Theme.textScale
            font.weight: Font.DemiBold
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 6
            visible: message.subtitle !== ""
            text: message.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.muted
            font.pixelSize: 14 * Theme.textScale
        }
        Item {
            id: actionHolder
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            visible: children.length > 0
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
