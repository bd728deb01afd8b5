import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvell
import Orvell.Base

// A server's audit log: the area filter, the entries newest first page by page, and what
// stands instead of them while the first page loads, after an error or when there are none.
Item {
    id: tab
    objectName: "auditLogTab"
    property var appState: null
    property real guildId: 0

    AuditLogModel {
        id: log
        appState: tab.appState
        guildId: tab.guildId
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SettingsTitle {
            title: "Журнал аудита"

            ComboBox {
                id: filterBox
                objectName: "auditFilter"
                implicitHeight: 36
                model: AuditRules.filterLabels
                currentIndex: log.filterIndex
                onActivated: index => log.filterIndex = index
                font.pixelSize: 14 * Theme.textScale
                leftPadding: 12
                rightPadding: 34

                HoverHandler { cursorShape: Qt.PointingHandCursor }

                contentItem: Text {
                    text: filterBox.displayText
                    textFormat: Text.PlainText
                    font: filterBox.font
                    color: Theme.text
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                indicator: SvgIcon {
                    x: filterBox.width - width - 10
                    y: (filterBox.height - height) / 2
                    width: 18
                    height: 18
                    source: "qrc:/assets/icons/chevron_down.svg"
                    color: Theme.muted
                }
                background: Rectangle {
                    implicitWidth: 180
                    implicitHeight: 36
                    radius: 10
                    color: Theme.rail
                    border.width: 1
                    border.color: filterBox.visualFocus ? Theme.controls.fieldBorderFocused
                                  : Qt.rgba(Theme.divider.r, Theme.divider.g, Theme.divider.b, 0.45)
                }
                delegate: ItemDelegate {
                    id: choice
                    required property string modelData
                    required property int index
                    objectName: "auditFilter-" + modelData
                    width: ListView.view ? ListView.view.width : implicitWidth
                    leftPadding: 10
                    rightPadding: 10
                    highlighted: filterBox.highlightedIndex === choice.index
                    contentItem: Text {
                        text: choice.modelData
                        textFormat: Text.PlainText
                        font: filterBox.font
                        color: choice.index === filterBox.currentIndex ? Theme.textStrong : Theme.text
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    background: Rectangle {
                        implicitHeight: 34
                        radius: 8
                        color: choice.highlighted || choice.hovered ? Theme.hover : "transparent"
                    }
                }
                popup: Popup {
                    y: filterBox.height + 4
                    width: filterBox.width
                    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
                    padding: 6
                    contentItem: ListView {
                        clip: true
                        implicitHeight: contentHeight
                        model: filterBox.popup.visible ? filterBox.delegateModel : null
                        currentIndex: filterBox.highlightedIndex
                        boundsBehavior: Flickable.StopAtBounds
                    }
                    background: Rectangle {
                        color: Theme.tooltip
                        radius: 12
                        border.color: Theme.divider
                    }
                }
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            text: "Последние изменения на сервере: каналы, роли, модерация, эмодзи и звуки."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 13 * Theme.textScale
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "auditList"
                anchors.fill: parent
                visible: log.count > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: log
                delegate: AuditRow {
                    width: ListView.view.width
                }
                ScrollBar.vertical: ScrollBar {
                    width: 6
                    contentItem: Rectangle { implicitWidth: 6; radius: 3; color: Theme.controls.scrollThumb }
                }

                // Loads the next page: a spinner while it comes, "Показать ещё", or "Повторить"
                // after a failure.
                footer: Item {
                    width: list.width
                    height: log.footer === "none" ? 0 : 60
                    Loader {
                        anchors.centerIn: parent
                        sourceComponent: log.footer === "spinner" ? footerSpinner
                                         : log.footer === "more" ? moreButton
                                         : log.footer === "retry" ? retryButton
                                         : null
                    }
                }
            }

            Component {
                id: footerSpinner
                Spinner {
                    size: 20
                    color: Theme.muted
                }
            }
            Component {
                id: moreButton
                AppButton {
                    objectName: "auditMore"
                    flat: true
                    text: "Показать ещё"
                    onClicked: log.loadMore()
                }
            }
            Component {
                id: retryButton
                AppButton {
                    objectName: "auditRetry"
                    flat: true
                    text: "Повторить"
                    onClicked: log.loadMore()
                }
            }

            Loader {
                anchors.fill: parent
                active: log.emptyState !== "none"
                sourceComponent: log.emptyState === "spinner" ? emptySpinner
                                 : log.emptyState === "error" ? emptyError
                                 : emptyNothing
            }
            Component {
                id: emptySpinner
                Item {
                    Spinner {
                        anchors.centerIn: parent
                        size: 28
                        color: Theme.muted
                    }
                }
            }
            Component {
                id: emptyError
                CenteredMessage {
                    objectName: "auditError"
                    icon: "qrc:/assets/icons/audit_error.svg"
                    title: "Не удалось загрузить журнал"
                    subtitle: log.error
                    AppButton {
                        objectName: "auditRetry"
                        text: "Повторить"
                        onClicked: log.load(true)
                    }
                }
            }
            Component {
                id: emptyNothing
                CenteredMessage {
                    objectName: "auditEmpty"
                    icon: "qrc:/assets/icons/history.svg"
                    title: "Записей пока нет"
                }
            }
        }
    }
}
