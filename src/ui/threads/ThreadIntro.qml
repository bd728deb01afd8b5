import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The head of a thread's complete history: its name, the channel it belongs to and who
// started it, and the message it was started from while that one is loaded.
Item {
    id: intro
    objectName: "threadIntro"
    property var appState: null
    property real threadId: 0

    readonly property alias view: introView

    ThreadIntroView {
        id: introView
        state: intro.appState
        threadId: intro.threadId
    }

    implicitHeight: column.implicitHeight + 40 + 8

    ColumnLayout {
        id: column
        x: 16
        y: 40
        width: intro.width - 32
        spacing: 0

        Rectangle {
            Layout.preferredWidth: 68
            Layout.preferredHeight: 68
            radius: 34
            color: Theme.input
            SvgIcon {
                anchors.centerIn: parent
                width: 36
                height: 36
                source: "qrc:/assets/icons/forum.svg"
                color: Theme.textStrong
            }
        }
        Text {
            objectName: "threadIntroName"
            Layout.fillWidth: true
            Layout.topMargin: 12
            text: introView.name
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textStrong
            font.pixelSize: 28 * Theme.textScale
            font.weight: Font.Bold
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 0

            Text {
                text: "Ветка в канале "
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: 15 * Theme.textScale
            }
            Text {
                objectName: "threadIntroParent"
                visible: introView.parentName !== ""
                text: "#" + introView.parentName
                textFormat: Text.PlainText
                color: Theme.link
                font.pixelSize: 15 * Theme.textScale
                font.underline: parentArea.containsMouse
                MouseArea {
                    id: parentArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: introView.selectParent()
                }
            }
            Text {
                objectName: "threadIntroCreator"
                visible: introView.creatorName !== ""
                text: " · начал(а) " + introView.creatorName
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: 15 * Theme.textScale
            }
        }
        Rectangle {
            objectName: "threadIntroStarter"
            visible: introView.hasStarter
            Layout.fillWidth: true
            Layout.topMargin: 14
            implicitHeight: visible ? quote.implicitHeight + 20 : 0
            radius: 6
            color: Theme.sidebar
            clip: true

            Rectangle {
                width: 3
                height: parent.height
                color: Theme.iconAccent
            }
            ColumnLayout {
                id: quote
                x: 3 + 12
                y: 10
                width: parent.width - 3 - 24
                spacing: 6

                RowLayout {
                    spacing: 8
                    Avatar {
                        size: 28
                        user: introView.starterAuthor
                    }
                    Text {
                        Layout.fillWidth: true
                        text: introView.starterAuthorName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textStrong
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                }
                MessageText {
                    Layout.fillWidth: true
                    visible: introView.starterContent !== ""
                    content: introView.starterContent
                    key: introView.starterId
                    guildId: introView.guildId
                    baseSize: 14
                    lineHeight: 1.35
                }
                Text {
                    Layout.fillWidth: true
                    visible: introView.starterContent === "" && introView.starterLabel !== ""
                    text: introView.starterLabel
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.muted
                    font.pixelSize: 14 * Theme.textScale
                }
            }
        }
    }
}
