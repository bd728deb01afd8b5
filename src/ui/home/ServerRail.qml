import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

// The strip at the window's edge: home, shortcuts to unread conversations, the servers, and
// adding a server.
Rectangle {
    id: rail
    objectName: "serverRail"
    property var model
    signal addServerRequested()

    implicitWidth: 72
    color: Theme.rail

    Connections {
        target: rail.model
        function onNotice(text) { Widgets.showSnack(rail, text) }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            y: 12
            width: rail.width

            RailItem {
                objectName: "railHome"
                label: "Личные сообщения"
                selected: rail.model.homeSelected
                badge: rail.model.homeBadge
                onTapped: rail.model.selectHome()
                onSecondaryTapped: position => menu.openFor(position, "Прочитать все личные сообщения",
                                                            rail.model.conversationsUnread,
                                                            () => rail.model.markAllDMsRead())
                Image {
                    anchors.centerIn: parent
                    width: 30
                    height: 30
                    source: "qrc:/assets/icons/app.svg"
                    sourceSize: Qt.size(60, 60)
                }
            }

            Repeater {
                model: rail.model.shortcuts
                // The row's values on a plain item: a tile has properties of the same names.
                Item {
                    id: shortcut
                    required property double conversationId
                    required property string title
                    required property bool group
                    required property string userName
                    required property string avatarId
                    required property int avatarColor
                    required property int unread
                    width: rail.width
                    height: tile.height
                    RailItem {
                        id: tile
                        objectName: "railShortcut-" + shortcut.title
                        label: shortcut.title
                        badge: shortcut.unread
                        onTapped: rail.model.selectConversation(shortcut.conversationId)
                        Avatar {
                            visible: !shortcut.group && shortcut.userName !== ""
                            anchors.centerIn: parent
                            size: 48
                            user: ({ displayName: shortcut.userName, avatarColor: shortcut.avatarColor,
                                     avatarId: shortcut.avatarId })
                        }
                        SvgIcon {
                            visible: shortcut.group || shortcut.userName === ""
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            source: "qrc:/assets/icons/people.svg"
                            color: "white"
                        }
                    }
                }
            }

            // Between the conversations and the servers.
            Item {
                width: rail.width
                height: 10
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 32
                    height: 2
                    radius: 1
                    color: Theme.divider
                }
            }

            Repeater {
                id: servers
                model: rail.model.guilds
                Item {
                    id: server
                    required property double serverId
                    required property string name
                    required property bool selected
                    required property string abbreviation
                    required property string iconId
                    required property bool pill
                    required property int badge
                    required property int mentions
                    required property bool unread
                    width: rail.width
                    height: serverTile.height
                    RailItem {
                        id: serverTile
                        objectName: "railTile-" + server.name
                        label: server.name
                        selected: server.selected
                        unread: server.pill
                        badge: server.badge
                        onTapped: rail.model.selectGuild(server.serverId)
                        onSecondaryTapped: position => menu.openFor(
                                               position, "Отметить как прочитанное",
                                               server.unread || server.mentions > 0,
                                               () => rail.model.markGuildRead(server.serverId))
                        AuthImage {
                            visible: server.iconId !== ""
                            anchors.fill: parent
                            fileId: server.iconId
                            round: true
                        }
                        Text {
                            visible: server.iconId === ""
                            anchors.centerIn: parent
                            text: server.abbreviation
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 15 * Theme.textScale
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }

            Item {
                visible: servers.count > 0
                width: rail.width
                height: visible ? 10 : 0
                Rectangle {
                    anchors.centerIn: parent
                    width: 32
                    height: 2
                    radius: 1
                    color: Theme.divider
                }
            }

            RailItem {
                id: addServer
                objectName: "railAddServer"
                label: "Добавить сервер"
                accent: Theme.green
                onTapped: rail.addServerRequested()
                SvgIcon {
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    source: "qrc:/assets/icons/plus.svg"
                    color: addServer.iconColor
                }
            }
        }
    }

    // The rail's menu: one row, disabled when there is nothing to do.
    Popup {
        id: menu
        property string label
        property bool enabledRow: false
        property var action: null
        padding: 4
        parent: Overlay.overlay
        function openFor(position, text, enabled, run) {
            label = text
            enabledRow = enabled
            action = run
            const at = Overlay.overlay ? Overlay.overlay.mapFromGlobal(position.x, position.y) : position
            x = at.x
            y = at.y
            open()
        }
        background: Rectangle {
            color: Theme.tooltip
            radius: 6
            border.color: Theme.rail
        }
        contentItem: Rectangle {
            objectName: "railMenuRow"
            implicitWidth: rowContent.implicitWidth + 24
            implicitHeight: 36
            radius: 4
            color: rowHover.hovered && menu.enabledRow ? Theme.hover : "transparent"
            Row {
                id: rowContent
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: menu.label
                    textFormat: Text.PlainText
                    color: menu.enabledRow ? Theme.text : Theme.faint
                    font.pixelSize: 14 * Theme.textScale
                }
                SvgIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    source: "qrc:/assets/icons/mark_read.svg"
                    color: menu.enabledRow ? Theme.text : Theme.faint
                }
            }
            HoverHandler { id: rowHover }
            TapHandler {
                enabled: menu.enabledRow
                onTapped: {
                    const run = menu.action
                    menu.close()
                    if (run)
                        Widgets.guarded(rail, run)
                }
            }
        }
    }
}
