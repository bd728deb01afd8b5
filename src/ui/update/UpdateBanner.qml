import QtQuick
import Orvell
import Orvell.Base

// A strip across the window while a newer release is offered, downloading, installing or has
// failed: the step's text (the release notes as its tooltip), the download's progress, and the
// button that installs or retries. Nothing (0 high) otherwise.
Rectangle {
    id: banner
    objectName: "updateBanner"
    property UpdateView updater: null
    readonly property bool shown: updater !== null && updater.bannerVisible
    readonly property bool failed: shown && updater.phase === "failed"
    readonly property bool downloading: shown && updater.phase === "downloading"
    readonly property string buttonText: shown ? updater.buttonText : ""

    width: parent ? parent.width : 0
    height: shown ? 32 : 0
    visible: shown
    clip: true
    color: failed ? Theme.red : Theme.accent

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 10
        // Whatever the text may not take: the icon, the bar, the button and the gaps.
        readonly property real fixedWidth: icon.width + spacing
                                           + (bar.visible ? bar.width + spacing : 0)
                                           + (button.visible ? button.width + spacing : 0)

        SvgIcon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            source: "qrc:/assets/icons/update.svg"
            color: "white"
        }
        Text {
            id: label
            objectName: "updateBannerText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, banner.width - 24 - row.fixedWidth))
            text: banner.shown ? banner.updater.bannerText : ""
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 13 * Theme.textScale
            font.weight: Font.DemiBold
            maximumLineCount: 1
            elide: Text.ElideRight

            HoverHandler { id: textHover }
            AppToolTip {
                visible: textHover.hovered && banner.shown && banner.updater.notes !== ""
                text: banner.shown ? banner.updater.notes : ""
            }
        }
        Rectangle {
            id: bar
            objectName: "updateBannerProgress"
            anchors.verticalCenter: parent.verticalCenter
            visible: banner.downloading
            width: 160
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.3)
            Rectangle {
                width: parent.width * (banner.downloading ? banner.updater.progress : 0)
                height: parent.height
                radius: 2
                color: "white"
            }
        }
        Rectangle {
            id: button
            objectName: "updateBannerButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: banner.buttonText !== ""
            width: buttonLabel.implicitWidth + 20
            height: 22
            radius: 4
            color: buttonHover.hovered ? "white" : Qt.rgba(1, 1, 1, 0.9)
            Accessible.role: Accessible.Button
            Accessible.name: banner.buttonText
            Accessible.onPressAction: banner.updater.install()

            Text {
                id: buttonLabel
                anchors.centerIn: parent
                text: banner.buttonText
                textFormat: Text.PlainText
                color: banner.color
                font.pixelSize: 12 * Theme.textScale
                font.weight: Font.DemiBold
            }
            HoverHandler {
                id: buttonHover
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler { onTapped: banner.updater.install() }
        }
    }
}
