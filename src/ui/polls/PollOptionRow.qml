import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// One option of the poll card: the bar of its share behind it once results show, its mark,
// its text and the percentage; the voters' names after a short hover; a click votes.
Item {
    id: row
    objectName: "pollOption-" + text
    required property real optionId
    required property string text
    required property real share
    required property int percent
    required property bool mine
    required property bool winner
    required property string voters
    property bool multi: false
    property bool closed: false
    property bool showResults: false
    signal voteRequested(real optionId)

    // Grows from nothing when it first shows and moves with every new share.
    property real grown: 0
    Behavior on grown { NumberAnimation { duration: Motion.of(350); easing.type: Easing.OutCubic } }
    Component.onCompleted: grown = Qt.binding(() => row.showResults ? row.share : 0)

    implicitHeight: Math.max(42, label.implicitHeight + 20)

    Rectangle {
        id: base
        anchors.fill: parent
        radius: 8
        color: Theme.input
    }
    Rectangle {
        visible: row.showResults && width > 0
        height: parent.height
        width: parent.width * Math.max(0, Math.min(1, row.grown))
        radius: base.radius
        color: row.mine ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.3) : Theme.selected
        gradient: row.winner ? winnerFill : null

        Gradient {
            id: winnerFill
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.accent }
            GradientStop {
                position: 1
                color: Qt.rgba(Theme.accentHover.r, Theme.accentHover.g, Theme.accentHover.b, 0.78)
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: base.radius
        color: "transparent"
        border.width: row.mine || row.winner ? 1.2 : 0
        border.color: row.mine ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.8)
                    : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.28)
    }

    SvgIcon {
        id: mark
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        source: row.multi ? (row.mine ? "qrc:/assets/icons/check_box.svg"
                                      : "qrc:/assets/icons/check_box_empty.svg")
                          : (row.mine ? "qrc:/assets/icons/radio_checked.svg"
                                      : "qrc:/assets/icons/radio_unchecked.svg")
        color: row.mine ? Theme.accent : Theme.muted
    }
    Text {
        id: label
        anchors.left: mark.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.width - x - (trophy.visible ? 24 : 0)
                        - (percentText.visible ? percentText.width + 12 : 0) - 12)
        text: row.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.textStrong
        font.pixelSize: 14.5 * Theme.textScale
        font.weight: row.winner ? Font.Bold : Font.Medium
    }
    SvgIcon {
        id: trophy
        objectName: "pollTrophy"
        visible: row.winner
        anchors.left: label.right
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        source: "qrc:/assets/icons/trophy.svg"
        color: Theme.yellow
    }
    Text {
        id: percentText
        objectName: "pollPercent"
        visible: row.showResults
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.percent + "%"
        textFormat: Text.PlainText
        color: Theme.textStrong
        font.pixelSize: 13.5 * Theme.textScale
        font.weight: Font.DemiBold
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: !row.closed
        cursorShape: Qt.PointingHandCursor
        onClicked: row.voteRequested(row.optionId)
    }
    // Hover works on a closed poll too: the voters stay readable.
    HoverHandler { id: hover }

    AppToolTip {
        delay: 400
        visible: hover.hovered && row.voters !== ""
        text: row.voters
    }
}
