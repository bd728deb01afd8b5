import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A poll inside a message: the question, one row per option (bars and percentages once the
// user has voted or the poll is closed) and the footer with the count and, for the author or
// a moderator, the button that ends the poll.
Item {
    id: card
    objectName: "pollCard"
    property var appState: null
    property real channelId: 0
    property real messageId: 0
    property real authorId: 0
    // { question, multi, closed, options: [{ id, text, userIds }] }
    property var poll: ({})

    readonly property alias view: pollView

    PollCardModel {
        id: pollView
        state: card.appState
        channelId: card.channelId
        messageId: card.messageId
        authorId: card.authorId
        poll: card.poll || ({})
    }

    function vote(optionId) {
        return Widgets.guarded(card, () => Widgets.wait(pollView.vote(optionId)))
    }

    function closePoll() {
        return Dialogs.confirm(card, "Голосование закончится, результаты останутся.",
                               "Завершить опрос", "Завершить").then(ok => {
            if (ok)
                return Widgets.guarded(card, () => Widgets.wait(pollView.close()))
            return false
        })
    }

    readonly property real windowWidth: Window.width > 0 ? Window.width : 488
    implicitWidth: Math.max(0, Math.min(440, windowWidth - 48))
    implicitHeight: 6 + frame.height

    Elevation {
        anchors.fill: frame
        radius: frame.radius
        depth: 10
        color: Theme.accent
        strength: 0.12
    }
    Rectangle {
        id: frame
        y: 6
        width: card.width
        height: column.implicitHeight + 16 + 14
        radius: 12
        color: Theme.panel
        border.width: 1
        border.color: Theme.divider

        // Panel at the top left to sidebar at the bottom right: two half-way blends across.
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: parent.radius
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(Theme.sidebar.r, Theme.sidebar.g, Theme.sidebar.b, 0.5) }
            }
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: parent.radius
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(Theme.sidebar.r, Theme.sidebar.g, Theme.sidebar.b, 0.5) }
            }
        }

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 0

            Text {
                objectName: "pollQuestionText"
                Layout.fillWidth: true
                text: pollView.question
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textStrong
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.Bold
                lineHeight: 1.3
            }
            Text {
                objectName: "pollStatus"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: pollView.statusText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.muted
                font.pixelSize: 12.5 * Theme.textScale
            }
            Column {
                Layout.fillWidth: true
                Layout.topMargin: 12
                spacing: 6

                Repeater {
                    model: pollView.options
                    delegate: PollOptionRow {
                        width: column.width
                        multi: pollView.multi
                        closed: pollView.closed
                        showResults: pollView.showResults
                        onVoteRequested: optionId => card.vote(optionId)
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 12
                spacing: 8

                Text {
                    objectName: "pollFooter"
                    text: pollView.footerText
                    textFormat: Text.PlainText
                    color: Theme.muted
                    font.pixelSize: 12.5 * Theme.textScale
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "pollHint"
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    visible: pollView.hintText !== ""
                    text: pollView.hintText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignRight
                    color: Theme.faint
                    font.pixelSize: 12 * Theme.textScale
                }
                AppButton {
                    objectName: "pollClose"
                    visible: pollView.canClose
                    flat: true
                    text: "Завершить"
                    leftPadding: 10
                    rightPadding: 10
                    implicitHeight: 30
                    onClicked: card.closePoll()
                }
            }
        }
    }
}
