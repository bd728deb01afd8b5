import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The settings frame shared by the user's and a server's settings: a navigation column with a
// header and sections on the left, the open page on the right, and a close button. Sized to
// the window, 16 from its edges, at most 1060 × 760.
Item {
    id: shell
    // The header: a 34 × 34 picture, a title and a subtitle.
    property Component picture: null
    property string title: ""
    property string subtitle: ""
    // Rows with label, icon, section and sectionStart (the first entry of its section).
    property var navigation: null
    property int currentIndex: -1
    // The open page; replaced (so made anew) whenever another one is given.
    property Component page: null
    property Component footer: null

    signal selected(int index)
    signal closeRequested()

    readonly property Item _overlay: Overlay.overlay
    readonly property size _size: SettingsRules.shellSize(_overlay ? _overlay.width : 1092,
                                                           _overlay ? _overlay.height : 792)
    implicitWidth: _size.width
    implicitHeight: _size.height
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

    // The left column: rounded on the outer corners only.
    Item {
        id: side
        width: SettingsRules.sideWidth(shell.width)
        height: shell.height
        Rectangle {
            anchors.fill: parent
            radius: Theme.dialogRadius
            color: Theme.sidebar
        }
        Rectangle {
            anchors.right: parent.right
            width: Theme.dialogRadius
            height: parent.height
            color: Theme.sidebar
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 10
                Loader {
                    Layout.preferredWidth: 34
                    Layout.preferredHeight: 34
                    sourceComponent: shell.picture
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        objectName: "settingsShellTitle"
                        Layout.fillWidth: true
                        text: shell.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.textStrong
                        font.pixelSize: 15 * Theme.textScale
                        font.bold: true
                    }
                    Text {
                        Layout.fillWidth: true
                        text: shell.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.muted
                        font.pixelSize: 10.5 * Theme.textScale
                        font.bold: true
                        font.letterSpacing: 0.7
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.divider
            }
            ListView {
                id: nav
                objectName: "settingsNavigation"
                Layout.fillWidth: true
                Layout.fillHeight: true
                topMargin: 12
                bottomMargin: 12
                leftMargin: 10
                rightMargin: 10
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: shell.navigation
                currentIndex: shell.currentIndex
                keyNavigationEnabled: true
                delegate: Column {
                    id: entry
                    required property int index
                    required property string label
                    required property string icon
                    required property string section
                    required property bool sectionStart
                    width: nav.width - nav.leftMargin - nav.rightMargin
                    Item {
                        width: 1
                        height: entry.sectionStart && entry.index > 0 ? 14 : 0
                    }
                    Text {
                        visible: entry.sectionStart
                        width: parent.width
                        leftPadding: 8
                        bottomPadding: 6
                        text: entry.section
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.muted
                        font.pixelSize: 10.5 * Theme.textScale
                        font.bold: true
                        font.letterSpacing: 0.7
                    }
                    NavTile {
                        objectName: "settingsNav-" + entry.label
                        width: parent.width
                        label: entry.label
                        icon: entry.icon
                        selected: entry.index === shell.currentIndex
                        onTapped: shell.selected(entry.index)
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                visible: shell.footer !== null
                color: Theme.divider
            }
            Loader {
                Layout.fillWidth: true
                Layout.margins: 10
                visible: shell.footer !== null
                sourceComponent: shell.footer
            }
        }
    }

    // The page: at most 760 wide, centred at the top.
    Item {
        id: pageArea
        anchors.left: side.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        Loader {
            id: pageLoader
            objectName: "settingsPage"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.topMargin: 28
            anchors.horizontalCenter: parent.horizontalCenter
            // Room for the close button on the right.
            width: Math.min(760, pageArea.width - 2 * 72)
            sourceComponent: shell.page
        }
    }

    Column {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 14
        spacing: 2
        HoverBox {
            id: closeButton
            objectName: "settingsClose"
            width: 44
            height: 44
            radius: 22
            tappable: true
            hasFixedColor: true
            fixedColor: Theme.panel
            Accessible.role: Accessible.Button
            Accessible.name: "Закрыть"
            onTapped: shell.closeRequested()
            SvgIcon {
                anchors.centerIn: parent
                width: 20
                height: 20
                source: "qrc:/assets/icons/close.svg"
                color: Theme.muted
            }
            AppToolTip {
                visible: closeButton.hovered
                text: "Закрыть (Esc)"
            }
        }
        Text {
            anchors.horizontalCenter: closeButton.horizontalCenter
            text: "ESC"
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 10 * Theme.textScale
            font.bold: true
            font.letterSpacing: 0.5
        }
    }
}
