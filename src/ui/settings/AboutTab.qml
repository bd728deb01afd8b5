import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The running version, a manual update check with its outcome, the install button when a
// newer release is known, and that release's notes.
Flickable {
    id: page
    objectName: "aboutTab"
    // The updater's view; none in builds and tests without one.
    property var updater: null
    property bool checking: false
    property string result: ""
    property bool resultIsError: false

    contentWidth: width
    contentHeight: column.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    function check() {
        if (!updater || checking)
            return
        checking = true
        result = ""
        Widgets.wait(updater.check()).then(version => {
            page.checking = false
            page.result = page.updater.checkResultText(version || "")
            page.resultIsError = !version && page.updater.checkError !== ""
        }, failure => {
            page.checking = false
            page.result = failure && failure.message !== undefined ? failure.message : String(failure)
            page.resultIsError = true
        })
    }

    ColumnLayout {
        id: column
        width: page.width - 8
        spacing: 0

        SettingsHeading {
            title: "О программе"
            description: "Версия приложения и обновления."
        }

        SettingsCard {
            title: "Обновления"
            description: "Приложение само проверяет обновления при запуске и раз в три часа."
            ColumnLayout {
                width: parent.width
                spacing: 0
                RowLayout {
                    spacing: 16
                    Image {
                        Layout.preferredWidth: 56
                        Layout.preferredHeight: 56
                        source: "qrc:/assets/icon.png"
                        sourceSize: Qt.size(112, 112)
                        smooth: true
                    }
                    ColumnLayout {
                        spacing: 2
                        Text {
                            text: "Orvell"
                            textFormat: Text.PlainText
                            color: Theme.textStrong
                            font.pixelSize: 18 * Theme.textScale
                            font.bold: true
                        }
                        Text {
                            objectName: "aboutVersion"
                            text: "Версия " + (page.updater && page.updater.currentVersion !== ""
                                               ? page.updater.currentVersion : "?")
                            textFormat: Text.PlainText
                            color: Theme.muted
                            font.pixelSize: 14 * Theme.textScale
                        }
                    }
                }
                RowLayout {
                    Layout.topMargin: 20
                    spacing: 12
                    AppButton {
                        objectName: "aboutCheck"
                        text: page.checking ? "Проверяем…" : "Проверить обновления"
                        enabled: !page.checking && page.updater !== null
                        onClicked: page.check()
                    }
                    AppButton {
                        objectName: "aboutInstall"
                        visible: page.updater !== null && page.updater.phase === "available"
                        text: "Обновить до " + (page.updater ? page.updater.version : "")
                        background: Rectangle {
                            implicitHeight: 42
                            radius: Theme.buttonRadius
                            color: Theme.green
                        }
                        onClicked: page.updater.install()
                    }
                }
                Text {
                    objectName: "aboutResult"
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    visible: page.result !== ""
                    text: page.result
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: page.resultIsError ? Theme.red : Theme.text
                    font.pixelSize: 14 * Theme.textScale
                }
                Text {
                    Layout.topMargin: 16
                    visible: notes.visible
                    text: "ЧТО НОВОГО"
                    textFormat: Text.PlainText
                    color: Theme.muted
                    font.pixelSize: 12 * Theme.textScale
                    font.bold: true
                    font.letterSpacing: 0.4
                }
                Text {
                    id: notes
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    visible: page.updater !== null && page.updater.notes !== ""
                    text: page.updater ? page.updater.notes : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.4
                    color: Theme.text
                    font.pixelSize: 14 * Theme.textScale
                }
                Text {
                    objectName: "aboutSource"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    text: "Обновления приходят с сервера, к которому вы подключены (раздел загрузок «/download/»)."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.faint
                    font.pixelSize: 12 * Theme.textScale
                }
            }
        }
    }
}
