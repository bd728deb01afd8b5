import QtQuick
import Orvell
import Orvell.Base

// Jumps to a conversation, channel, server or friend by part of its name. Arrows move the
// highlight, Enter or a click closes the dialog and then goes there.
Item {
    id: dialog
    objectName: "quickSwitcher"
    property var appState: null
    property var actions: null
    property var voice: null
    // The view that opened it: a failure of the chosen action is shown there, since the dialog
    // has gone by then.
    property Item origin: null
    // Set by showAppDialog().
    property var route: null

    readonly property alias results: results

    function done(value) {
        if (route)
            route.done(value)
    }

    // Closes first, then acts: a place that opens a dialog of its own opens it over the window.
    function choose(row) {
        if (row < 0 || row >= results.count)
            return
        done(true)
        const call = results.activate(row)
        if (call)
            Widgets.guarded(dialog.origin, () => Widgets.wait(call))
    }

    implicitWidth: 560
    implicitHeight: column.implicitHeight + 48
    width: implicitWidth
    height: implicitHeight

    // Above the centre, where the eye looks for a search box.
    onRouteChanged: {
        if (!route)
            return
        route.anchors.centerIn = undefined
        route.x = Qt.binding(() => route.parent ? (route.parent.width - route.width) / 2 : 0)
        route.y = Qt.binding(() => route.parent ? Math.max(0, (route.parent.height - route.height) * 0.3) : 0)
    }

    SwitcherModel {
        id: results
        appState: dialog.appState
        actions: dialog.actions
        voice: dialog.voice
        query: search.text
    }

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

    Column {
        id: column
        x: 24
        y: 24
        width: parent.width - 48

        Text {
            width: parent.width
            text: "Куда перейти?"
            textFormat: Text.PlainText
            color: Theme.textStrong
            font.pixelSize: 18 * Theme.textScale
            font.bold: true
        }
        Item { width: 1; height: 12 }
        AppTextField {
            id: search
            objectName: "switcherSearch"
            width: parent.width
            placeholderText: "Канал, сервер, друг или беседа"
            font.pixelSize: 17 * Theme.textScale
            focus: true
            Component.onCompleted: forceActiveFocus()
            Keys.onUpPressed: event => {
                if (results.count > 0) {
                    results.moveHighlight(-1)
                    event.accepted = true
                }
            }
            Keys.onDownPressed: event => {
                if (results.count > 0) {
                    results.moveHighlight(1)
                    event.accepted = true
                }
            }
            // With no results Enter does nothing and the dialog stays.
            Keys.onReturnPressed: dialog.choose(results.highlight)
            Keys.onEnterPressed: dialog.choose(results.highlight)
        }
        Item { width: 1; height: 10 }
        Text {
            objectName: "switcherEmpty"
            visible: results.count === 0
            width: parent.width
            text: "Ничего не найдено"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: Theme.muted
            font.pixelSize: 14 * Theme.textScale
        }
        Repeater {
            model: results
            SwitcherRow {
                width: column.width
                highlighted: index === results.highlight
                onTapped: dialog.choose(index)
            }
        }
        Item { width: 1; height: 8 }
        Text {
            width: parent.width
            text: "↑ ↓ — выбор, Enter — перейти, Esc — закрыть"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: Theme.faint
            font.pixelSize: 12 * Theme.textScale
        }
    }
}
