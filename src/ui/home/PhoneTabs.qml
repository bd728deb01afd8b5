import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The phone form of a tabbed settings window: the list of tabs, or one tab's page under a bar
// with a back arrow. `tabs` is a list model with a `label` role; `pageAt(row)` gives the page
// of a row as a Component.
Rectangle {
    id: tabsPage
    objectName: "phoneTabs"
    property string title: ""
    property var tabs: null
    property var pageAt: null
    property Component footer: null
    property int openTab: -1
    property string _openLabel: ""
    property Component _openPage: null

    function open(row, label) {
        _openLabel = label
        _openPage = pageAt ? pageAt(row) : null
        openTab = row
    }
    // Asks the owner to pop this page.
    signal closeRequested()

    color: openTab < 0 ? Theme.sidebar : Theme.chat

    // The system back gesture: back to the list, or away when no tab is open.
    function systemBack() {
        if (openTab >= 0)
            openTab = -1
        else
            closeRequested()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Layout.leftMargin: 8
            Layout.rightMargin: 16
            spacing: 8
            IconAction {
                icon: tabsPage.openTab < 0 ? "qrc:/assets/icons/close.svg" : "qrc:/assets/icons/arrow_back.svg"
                tooltip: tabsPage.openTab < 0 ? "Закрыть" : "Назад"
                onTapped: tabsPage.openTab < 0 ? tabsPage.closeRequested() : (tabsPage.openTab = -1)
            }
            Text {
                Layout.fillWidth: true
                text: tabsPage.openTab < 0 ? tabsPage.title : tabsPage._openLabel
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.textStrong
                font.pixelSize: 18 * Theme.textScale
                font.bold: true
            }
        }

        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: tabsPage.openTab < 0
            clip: true
            model: tabsPage.tabs
            delegate: HoverBox {
                id: entry
                required property string label
                required property int index
                objectName: "phoneTab-" + label
                width: ListView.view.width
                padding: 14
                tappable: true
                Accessible.role: Accessible.Button
                Accessible.name: label
                onTapped: tabsPage.open(index, label)
                RowLayout {
                    width: parent.width
                    Text {
                        Layout.fillWidth: true
                        text: entry.label
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: 16 * Theme.textScale
                    }
                    SvgIcon {
                        width: 20
                        height: 20
                        source: "qrc:/assets/icons/chevron_right.svg"
                        color: Theme.muted
                    }
                }
            }
            footer: Column {
                width: ListView.view ? ListView.view.width : 0
                visible: tabsPage.footer !== null
                Rectangle { width: parent.width; height: 1; color: Theme.divider }
                Loader { width: parent.width; sourceComponent: tabsPage.footer }
            }
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16
            Layout.topMargin: 4
            visible: tabsPage.openTab >= 0
            sourceComponent: tabsPage.openTab >= 0 ? tabsPage._openPage : null
        }
    }
}
