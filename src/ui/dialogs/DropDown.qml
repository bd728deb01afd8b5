import QtQuick
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// The dialogs' drop-down: a "rail" box with corner radius 12 over a list of { value, label }.
ComboBox {
    id: box

    textRole: "label"
    valueRole: "value"
    font.pixelSize: 14 * Theme.textScale
    leftPadding: 14
    rightPadding: 36

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    contentItem: Text {
        text: box.displayText
        textFormat: Text.PlainText
        font: box.font
        color: Theme.textStrong
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: SvgIcon {
        x: box.width - width - 12
        y: (box.height - height) / 2
        width: 18
        height: 18
        rotation: box.popup.visible ? 270 : 90
        source: "qrc:/assets/icons/chevron_right.svg"
        color: Theme.muted
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 44
        radius: 12
        color: Theme.rail
        opacity: box.enabled ? 1 : 0.6
        border.width: box.visualFocus ? Theme.controls.focusedBorderWidth : 0
        border.color: Theme.controls.fieldBorderFocused
    }

    delegate: ItemDelegate {
        id: entry
        required property var modelData
        required property int index

        width: ListView.view ? ListView.view.width : implicitWidth
        leftPadding: 10
        rightPadding: 10
        highlighted: box.highlightedIndex === entry.index

        contentItem: Text {
            text: entry.modelData[box.textRole]
            textFormat: Text.PlainText
            font: box.font
            color: entry.index === box.currentIndex ? Theme.textStrong : Theme.text
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 38
            radius: 6
            color: entry.highlighted || entry.hovered ? Theme.hover : "transparent"
        }
    }

    popup: Popup {
        y: box.height + 4
        width: box.width
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        padding: 6

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: box.popup.visible ? box.delegateModel : null
            currentIndex: box.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
        }
        background: Rectangle {
            color: Theme.tooltip
            radius: 8
            border.color: Theme.rail
        }
    }
}
