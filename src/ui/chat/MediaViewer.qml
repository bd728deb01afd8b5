import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtCore
import Orvell
import Orvell.Base

// The full-window viewer of a message's photos and videos: one page per item, the position and
// the item's details on top, arrows at the sides, saving, and the keys Esc, Left, Right, Space.
Popup {
    id: viewer
    objectName: "mediaViewer"
    property var state
    property var items: []
    property int current: 0
    // Space toggles the current video.
    property int playToggles: 0
    readonly property var item: items[current] || ({})

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    background: Rectangle { color: "#F0000000" }
    Overlay.modal: Item {}

    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.of(160); easing.type: Easing.OutCubic }
            NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: Motion.of(160); easing.type: Easing.OutCubic }
        }
    }

    function go(step) {
        const next = current + step
        if (next < 0 || next >= items.length)
            return
        current = next
    }

    contentItem: Item {
        focus: true
        Accessible.name: "media"
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Left) {
                viewer.go(-1)
                event.accepted = true
            } else if (event.key === Qt.Key_Right) {
                viewer.go(1)
                event.accepted = true
            } else if (event.key === Qt.Key_Space) {
                viewer.playToggles++
                event.accepted = true
            }
        }

        ListView {
            id: pages
            objectName: "viewerPages"
            anchors.fill: parent
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            highlightMoveDuration: Motion.of(220)
            boundsBehavior: Flickable.StopAtBounds
            interactive: viewer.items.length > 1
            model: viewer.items
            currentIndex: viewer.current
            onCurrentIndexChanged: viewer.current = currentIndex
            Component.onCompleted: positionViewAtIndex(viewer.current, ListView.Beginning)
            delegate: Item {
                id: page
                required property var modelData
                required property int index
                width: pages.width
                height: pages.height
                readonly property bool isCurrent: ListView.isCurrentItem

                // A tap beside the content closes.
                TapHandler { onTapped: viewer.close() }

                Item {
                    id: frame
                    x: 16
                    y: 60
                    width: page.width - 32
                    height: page.height - 84

                    Flickable {
                        id: zoom
                        visible: page.modelData.video !== true
                        anchors.fill: parent
                        contentWidth: width * scale_
                        contentHeight: height * scale_
                        interactive: scale_ > 1
                        clip: true
                        property real scale_: 1
                        AuthImage {
                            objectName: "viewerImage"
                            width: zoom.contentWidth
                            height: zoom.contentHeight
                            fileId: zoom.visible ? page.modelData.id : ""
                            round: false
                            fit: true
                            widthHint: page.modelData.contentType === "image/gif" ? 0 : 3200
                            // The image itself does not close the viewer.
                            TapHandler {}
                        }
                        WheelHandler {
                            acceptedModifiers: Qt.ControlModifier
                            onWheel: event => {
                                zoom.scale_ = Math.max(1, Math.min(5, zoom.scale_ * (event.angleDelta.y > 0 ? 1.2 : 1 / 1.2)))
                            }
                        }
                        PinchHandler {
                            target: null
                            onActiveScaleChanged: zoom.scale_ = Math.max(1, Math.min(5, activeScale))
                        }
                    }
                    Loader {
                        anchors.fill: parent
                        active: page.modelData.video === true
                        sourceComponent: ViewerVideo {
                            state: viewer.state
                            attachment: page.modelData
                            active: page.isCurrent
                            toggles: viewer.playToggles
                            onCloseRequested: viewer.close()
                        }
                    }
                }
            }
        }

        // The top bar.
        Row {
            x: 20
            y: 12
            width: parent.width - 20 - actions.width - 12
            spacing: 12
            Text {
                objectName: "viewerPosition"
                visible: text !== ""
                text: Attachments.viewerPosition(viewer.current, viewer.items.length)
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "viewerInfo"
                width: parent.width - x
                text: Attachments.viewerInfo(viewer.item)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 13 * Theme.textScale
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 12
            spacing: 4
            IconAction {
                objectName: "viewerSave"
                icon: "qrc:/assets/icons/download.svg"
                iconColor: "white"
                tooltip: "Сохранить"
                onTapped: {
                    saveDialog.selectedFile = StandardPaths.writableLocation(StandardPaths.DownloadLocation)
                        + "/" + encodeURIComponent(Attachments.saveName(viewer.item.filename || ""))
                    saveDialog.open()
                }
            }
            IconAction {
                objectName: "viewerClose"
                icon: "qrc:/assets/icons/close.svg"
                iconColor: "white"
                tooltip: "Закрыть (Esc)"
                onTapped: viewer.close()
            }
        }

        // Side arrows.
        Rectangle {
            objectName: "viewerPrevious"
            visible: viewer.items.length > 1 && viewer.current > 0
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 22
            color: Qt.rgba(0, 0, 0, 0.4)
            SvgIcon {
                anchors.centerIn: parent
                width: 30
                height: 30
                source: "qrc:/assets/icons/chevron_left.svg"
                color: "white"
            }
            TapHandler { onTapped: viewer.go(-1) }
        }
        Rectangle {
            objectName: "viewerNext"
            visible: viewer.current < viewer.items.length - 1
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 22
            color: Qt.rgba(0, 0, 0, 0.4)
            SvgIcon {
                anchors.centerIn: parent
                width: 30
                height: 30
                source: "qrc:/assets/icons/chevron_right.svg"
                color: "white"
            }
            TapHandler { onTapped: viewer.go(1) }
        }
    }

    // The outcome of a save started here, while this is still on screen.
    property string _saving: ""
    Connections {
        target: Attachments
        function onFinished(id, ok, text) {
            if (id === viewer._saving) {
                viewer._saving = ""
                Widgets.showSnack(viewer, text)
            }
        }
    }

    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        onAccepted: {
            viewer._saving = viewer.item.id
            Attachments.save(viewer.state, viewer.item, selectedFile)
        }
    }
}
