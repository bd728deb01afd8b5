import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The frame of every dialog: title, optional subtitle, body, and a footer band with the
// actions on the right. Inside showAppDialog(), `route.done(value)` closes it with a result.
Item {
    id: dialog
    property string title: ""
    property string subtitle: ""
    property real dialogWidth: 440
    default property alias body: bodyHolder.data
    property alias actions: actionRow.data
    // Set by showAppDialog().
    property var route: null

    function done(value) {
        if (route)
            route.done(value)
    }

    implicitWidth: dialogWidth
    implicitHeight: column.y + column.implicitHeight + (footer.visible ? footer.height : 0)
    width: implicitWidth
    height: implicitHeight

    Elevation {
        anchors.fill: parent
        radius: Theme.dialogRadius
        depth: 18
        strength: 0.28
    }
    Rectangle {
        anchors.fill: parent
        radius: Theme.dialogRadius
        color: Theme.chat
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 0

        Text {
            Layout.fillWidth: true
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: dialog.subtitle !== "" ? Text.AlignHCenter : Text.AlignLeft
            color: Theme.textStrong
            font.pixelSize: 20 * Theme.textScale
            font.bold: true
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: dialog.subtitle !== ""
            text: dialog.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            lineHeight: 1.35
            color: Theme.muted
            font.pixelSize: 14 * Theme.textScale
        }
        Item {
            id: bodyHolder
            Layout.fillWidth: true
            Layout.topMargin: 20
            implicitHeight: childrenRect.height
        }
        Item { Layout.preferredHeight: 24 }
    }

    // The footer's lower corners follow the dialog's; its upper edge is straight.
    Item {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: actionRow.implicitHeight + 28
        visible: actionRow.children.length > 0

        Rectangle {
            anchors.fill: parent
            radius: Theme.dialogRadius
            color: Theme.sidebar
        }
        Rectangle {
            width: parent.width
            height: Math.min(parent.height, Theme.dialogRadius)
            color: Theme.sidebar
        }
        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }
}
