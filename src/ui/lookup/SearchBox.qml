import QtQuick
import Orvell
import Orvell.Base

// The header's search field. Enter searches for the text; the "×" empties the field and
// searches for nothing, which closes the results. Widens while in use.
AppTextField {
    id: box
    objectName: "searchBox"
    signal search(string text)

    readonly property bool wide: activeFocus || text !== ""

    implicitWidth: wide ? 240 : 180
    implicitHeight: 34
    Behavior on implicitWidth {
        NumberAnimation { duration: Motion.of(180); easing.type: Easing.OutCubic }
    }

    placeholderText: "Поиск"
    font.pixelSize: 13.5 * Theme.textScale
    leftPadding: 10
    rightPadding: 32
    topPadding: 6
    bottomPadding: 6
    onAccepted: box.search(box.text)

    background: Item {
        implicitHeight: 34
        // The soft glow around the focused field.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: Theme.inputRadius + 3
            color: "transparent"
            border.width: 3
            border.color: Qt.alpha(Theme.accent, 0.18)
            visible: box.activeFocus
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.inputRadius
            color: Theme.controls.fieldFill
            border.width: 1
            border.color: box.activeFocus ? Qt.alpha(Theme.accent, 0.65) : Theme.divider
        }
    }

    SvgIcon {
        visible: box.text === ""
        anchors.right: parent.right
        anchors.rightMargin: 9
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        source: "qrc:/assets/icons/search.svg"
        color: Theme.muted
    }
    Item {
        objectName: "searchClear"
        visible: box.text !== ""
        anchors.right: parent.right
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24
        SvgIcon {
            anchors.centerIn: parent
            width: 16
            height: 16
            source: "qrc:/assets/icons/close.svg"
            color: clearArea.containsMouse ? Theme.textStrong : Theme.muted
        }
        MouseArea {
            id: clearArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                box.clear()
                box.search("")
            }
        }
    }
}
