import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The emoji picker: above and to the left of `anchor` (a point in the window), over a
// transparent barrier. `result` holds the chosen emoji text once closed by a choice.
Popup {
    id: picker
    objectName: "emojiPicker"
    property var appState: null
    property real preferGuildId: 0
    property point anchor
    property var result: undefined

    readonly property real screenWidth: parent ? parent.width : 0
    readonly property real screenHeight: parent ? parent.height : 0

    function pick(text) {
        if (text === "")
            return
        result = text
        close()
    }

    // Scrolls until the section's header is at the top. The target is found by placing the
    // list there first: rows have different heights and are only made near the viewport.
    function jumpTo(row) {
        scroll.stop()
        const from = list.contentY
        list.positionViewAtIndex(row, ListView.Beginning)
        const to = list.contentY
        list.contentY = from
        scroll.row = row
        scroll.from = from
        scroll.to = to
        scroll.start()
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: Math.min(360, screenWidth - 16)
    height: Math.min(400, screenHeight - 16)
    x: HomeLayout.fitPos(anchor.x - width, width, screenWidth)
    y: HomeLayout.fitPos(anchor.y - height - 8, height, screenHeight)
    transformOrigin: Popup.BottomRight

    Overlay.modal: Item {
        objectName: "emoji"
        Accessible.name: "emoji"
    }

    // Fixed durations.
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 120; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    onOpened: search.forceActiveFocus()

    EmojiPickerModel {
        id: emojiModel
        appState: picker.appState
        preferGuildId: picker.preferGuildId
        query: search.text
        viewWidth: list.width
    }

    background: Item {
        Elevation { anchors.fill: parent; radius: 8; depth: 16; strength: 0.3 }
        Rectangle { anchors.fill: parent; radius: 8; color: Theme.sidebar }
    }

    contentItem: Item {
        AppTextField {
            id: search
            objectName: "emojiSearch"
            x: 10
            y: 10
            width: parent.width - 20
            focus: true
            prefixIcon: "qrc:/assets/icons/search.svg"
            placeholderText: "Найти эмодзи (на английском: smile, heart…)"
            Keys.onReturnPressed: picker.pick(emojiModel.chooseFirst())
            Keys.onEnterPressed: picker.pick(emojiModel.chooseFirst())
        }

        Row {
            id: jumpBar
            objectName: "emojiJumpBar"
            visible: emojiModel.query === ""
            x: 6
            y: search.y + search.height + 6
            width: parent.width - 12
            height: visible ? 34 : 0

            Repeater {
                model: emojiModel.jumps
                delegate: Item {
                    id: jump
                    required property string jumpKey
                    required property string emoji
                    required property real size
                    required property string tooltip
                    required property int row
                    required property bool custom
                    required property string fileId
                    required property bool animated
                    objectName: "emojiJump-" + jumpKey
                    width: jumpBar.width / Math.max(1, emojiModel.jumps.count)
                    height: 34

                    Rectangle {
                        anchors.centerIn: parent
                        width: Math.min(parent.width, 30)
                        height: 30
                        radius: 6
                        color: jumpArea.containsMouse ? Theme.hover : "transparent"
                    }
                    Text {
                        visible: !jump.custom
                        anchors.centerIn: parent
                        text: jump.custom ? "" : jump.emoji
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: jump.size
                    }
                    Loader {
                        active: jump.custom
                        anchors.centerIn: parent
                        sourceComponent: CustomEmojiImage {
                            size: 1.25 * jump.size
                            fileId: jump.fileId
                            animated: jump.animated
                        }
                    }
                    MouseArea {
                        id: jumpArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: picker.jumpTo(jump.row)
                    }
                    // Made on hover: a tooltip is a popup of its own.
                    Loader {
                        active: jumpArea.containsMouse
                        sourceComponent: AppToolTip {
                            visible: true
                            text: jump.tooltip
                        }
                    }
                }
            }
        }

        Rectangle {
            id: divider
            y: jumpBar.visible ? jumpBar.y + jumpBar.height + 2 : search.y + search.height + 8
            width: parent.width
            height: 1
            color: Theme.divider
        }

        ListView {
            id: list
            objectName: "emojiList"
            x: 8
            y: divider.y + 1
            width: parent.width - 16
            height: footer.y - y
            clip: true
            model: emojiModel
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; width: 6 }

            readonly property real cellSize: emojiModel.cellSize

            NumberAnimation {
                id: scroll
                property int row: 0
                target: list
                property: "contentY"
                duration: Motion.of(200)
                easing.type: Easing.OutCubic
                // Rows made on the way may sit a little off their estimate: settle exactly.
                onFinished: list.positionViewAtIndex(row, ListView.Beginning)
            }

            delegate: Item {
                id: line
                required property int index
                required property bool header
                required property string title
                required property var cells
                width: ListView.view ? ListView.view.width : 0
                height: header ? 30 : list.cellSize

                Text {
                    visible: line.header
                    x: 4
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 6
                    width: parent.width - 8
                    text: line.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.muted
                    font.pixelSize: 11 * Theme.textScale
                    font.weight: Font.Bold
                    font.letterSpacing: 0.4
                }

                Repeater {
                    model: line.header ? [] : line.cells
                    // The cell is its own hover fill: one item fewer per cell.
                    delegate: Rectangle {
                        id: cell
                        required property int index
                        required property var modelData
                        objectName: "emojiCell-" + (modelData.custom && modelData.name !== ""
                                                    ? modelData.name : modelData.emoji)
                        x: index * list.cellSize
                        width: list.cellSize
                        height: list.cellSize
                        radius: 6
                        color: cellArea.containsMouse ? Theme.hover : "transparent"

                        // As EmojiText draws an entry at 24, without parsing each cell's text
                        // again: the model already knows which are images.
                        Text {
                            visible: !cell.modelData.custom
                            anchors.centerIn: parent
                            text: cell.modelData.custom ? "" : cell.modelData.emoji
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.pixelSize: 24
                            lineHeight: 1.15
                        }
                        Loader {
                            active: cell.modelData.custom
                            anchors.centerIn: parent
                            sourceComponent: CustomEmojiImage {
                                size: Math.min(30, list.cellSize - 4)
                                fileId: cell.modelData.fileId
                                animated: cell.modelData.animated
                            }
                        }
                        MouseArea {
                            id: cellArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onContainsMouseChanged: {
                                if (containsMouse)
                                    emojiModel.hover(line.index, cell.index)
                            }
                            onClicked: picker.pick(emojiModel.choose(line.index, cell.index))
                        }
                    }
                }
            }
        }

        Text {
            objectName: "emojiNothing"
            visible: emojiModel.noResults
            anchors.centerIn: list
            text: "Ничего не найдено"
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 14 * Theme.textScale
        }

        // The panel's bottom corners are round; the footer's top edge is square.
        Rectangle {
            id: footer
            y: parent.height - height
            width: parent.width
            height: 36
            radius: 8
            color: Theme.panel

            Rectangle {
                width: parent.width
                height: parent.radius
                color: parent.color
            }
            Text {
                objectName: "emojiFooter"
                x: 12
                width: parent.width - 24
                anchors.verticalCenter: parent.verticalCenter
                text: emojiModel.footer
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.muted
                font.pixelSize: 13 * Theme.textScale
            }
        }
    }
}
