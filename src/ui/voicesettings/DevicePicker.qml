import QtQuick
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// A device choice: the label in small capitals over a drop-down of the devices, whose first
// entry is "По умолчанию". `devices` has the roles deviceId, label and isDefault.
Column {
    id: picker
    property string label: ""
    property var devices: null
    // The entry shown: the stored device, or the default when it is not in the list.
    property int selectedIndex: 0
    signal chosen(int row)

    spacing: 8

    SectionLabel {
        width: parent.width
        text: picker.label
        elide: Text.ElideRight
    }

    ComboBox {
        id: box
        width: parent.width
        height: 44
        model: picker.devices
        textRole: "label"
        valueRole: "deviceId"
        currentIndex: picker.selectedIndex
        font.pixelSize: 14 * Theme.textScale
        leftPadding: 14
        rightPadding: 36
        onActivated: index => picker.chosen(index)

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
            required property string label
            required property int index

            width: ListView.view ? ListView.view.width : implicitWidth
            leftPadding: 10
            rightPadding: 10
            highlighted: box.highlightedIndex === entry.index

            contentItem: Text {
                text: entry.label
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
            implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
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
}
