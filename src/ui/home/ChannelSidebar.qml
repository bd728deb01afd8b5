import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// The pane beside the rail while a server is selected: the server header and its menu, the
// channel list with categories, threads and people in voice, and the user panel. Managers
// reorder channels and categories by dragging.
Rectangle {
    id: sidebar
    objectName: "channelSidebar"
    property var appState
    property var voice: null
    // Screens this sidebar opens that live elsewhere.
    signal profileRequested(real userId, real guildId, Item item)
    signal settingsRequested()

    color: Theme.sidebar

    SidebarModel {
        id: sidebarModel
        objectName: "sidebarModel"
        appState: sidebar.appState
        voice: sidebar.voice
    }
    property alias model: sidebarModel
    StoreActions { id: actions; state: sidebar.appState }

    // The body shows nothing without a server, a spinner until its channels are known, then
    // the list; each change cross-fades with the new content rising a little.
    readonly property string body: sidebarModel.guildId === 0 ? "none"
                                 : sidebarModel.loaded ? "list" : "loading"
    onBodyChanged: bodyEntry.restart()

    // Store calls from menus and drops; nothing runs once the sidebar has gone.
    function run(call) {
        return Widgets.guarded(sidebar, function() { return Widgets.wait(call()) })
    }
    function alive() {
        return sidebar && sidebar.visible !== undefined && Kit.rootOf(sidebar) !== null
    }

    function openServerMenu() {
        const notify = sidebarModel.notify
        const entries = []
        for (const id of sidebarModel.serverMenu) {
            switch (id) {
            case "invite": entries.push({ id: id, label: "Пригласить людей", icon: "qrc:/assets/icons/person_add.svg", color: Theme.iconAccent }); break
            case "markRead": entries.push({ id: id, label: "Отметить как прочитанное", icon: "qrc:/assets/icons/mark_read.svg" }); break
            case "settings": entries.push({ id: id, label: "Настройки сервера", icon: "qrc:/assets/icons/settings.svg" }); break
            case "createText": entries.push({ id: id, label: "Создать текстовый канал", icon: "qrc:/assets/icons/hash.svg" }); break
            case "createVoice": entries.push({ id: id, label: "Создать голосовой канал", icon: "qrc:/assets/icons/volume.svg" }); break
            case "createCategory": entries.push({ id: id, label: "Создать категорию", icon: "qrc:/assets/icons/folder.svg" }); break
            case "divider": entries.push({ kind: "divider" }); break
            case "notify:all": entries.push({ id: id, kind: "choice", label: "Все сообщения", checked: notify === "all" }); break
            case "notify:mentions": entries.push({ id: id, kind: "choice", label: "Только @упоминания", checked: notify === "mentions" }); break
            case "notify:none": entries.push({ id: id, kind: "choice", label: "Ничего", checked: notify === "none" }); break
            case "mute": entries.push({ id: id, label: "Заглушить сервер", icon: "qrc:/assets/icons/bell_off.svg" }); break
            case "unmute": entries.push({ id: id, label: "Включить звук сервера", icon: "qrc:/assets/icons/bell_off.svg" }); break
            case "delete": entries.push({ id: id, label: "Удалить сервер", icon: "qrc:/assets/icons/delete.svg", color: Theme.red }); break
            case "leave": entries.push({ id: id, label: "Покинуть сервер", icon: "qrc:/assets/icons/logout.svg", color: Theme.red }); break
            }
        }
        menu.minWidth = 220
        menu.show(header, 10, 56, entries, serverAction)
    }

    function serverAction(id) {
        const guildId = sidebarModel.guildId
        const name = sidebarModel.guildName
        if (!guildId)
            return
        if (id === "invite") {
            Dialogs.showInviteDialog(sidebar, actions, sidebar.appState, guildId)
        } else if (id === "markRead") {
            run(() => actions.markGuildRead(guildId))
        } else if (id === "settings") {
            ServerAdmin.showServerSettings(sidebar, sidebar.appState, sidebar.voice, actions, guildId)
        } else if (id === "createText" || id === "createVoice") {
            Dialogs.showCreateChannelDialog(sidebar, actions, guildId, id === "createVoice", 0)
        } else if (id === "createCategory") {
            Dialogs.showTextFormDialog(sidebar, {
                label: "НАЗВАНИЕ КАТЕГОРИИ", hint: "Например, Игры", title: "Создать категорию",
                button: "Создать",
                submit: text => Widgets.wait(actions.createCategory(guildId, text))
            })
        } else if (id.startsWith("notify:")) {
            run(() => actions.setGuildNotify(guildId, id.substring(7)))
        } else if (id === "mute" || id === "unmute") {
            run(() => actions.setGuildMuted(guildId, id === "mute"))
        } else if (id === "delete" || id === "leave") {
            const deleting = id === "delete"
            Dialogs.confirm(sidebar,
                            deleting ? "Сервер, все каналы и сообщения будут удалены безвозвратно."
                                     : "Вы уверены? Вернуться можно будет только по новому приглашению.",
                            (deleting ? "Удалить «" : "Покинуть «") + name + "»",
                            deleting ? "Удалить сервер" : "Покинуть сервер").then(yes => {
                if (!yes || !alive())
                    return
                run(function() {
                    // Out of the server's voice channel first.
                    const voice = sidebar.voice
                    const leaving = voice && voice.guildId === guildId ? Widgets.wait(voice.leave())
                                                                       : Promise.resolve()
                    return leaving.then(() => Widgets.wait(deleting ? actions.deleteGuild(guildId)
                                                                    : actions.leaveGuild(guildId)))
                })
            })
        }
    }

    function openChannelMenu(item, x, y, channelId, name, voice, muted, slowmode, thread) {
        const entries = []
        if (thread) {
            entries.push({ id: muted ? "unmute" : "mute",
                           label: muted ? "Включить уведомления ветки" : "Заглушить ветку" })
            if (Threads.canEditThread(appState, channelId)) {
                entries.push({ id: "renameThread", label: "Переименовать" })
                entries.push({ id: "deleteThread", label: "Удалить ветку", color: Theme.red })
            }
        } else {
            for (const id of sidebarModel.channelMenu(channelId)) {
                switch (id) {
                case "mute": entries.push({ id: id, label: "Заглушить канал" }); break
                case "unmute": entries.push({ id: id, label: "Включить уведомления канала" }); break
                case "rename": entries.push({ id: id, label: "Переименовать", icon: "qrc:/assets/icons/edit.svg" }); break
                case "slowmode": entries.push({ id: id, label: slowmode > 0 ? "Медленный режим: " + DialogRules.slowmodeLabel(slowmode) : "Медленный режим…", icon: "qrc:/assets/icons/timer.svg" }); break
                case "delete": entries.push({ id: id, label: "Удалить канал", icon: "qrc:/assets/icons/delete.svg", color: Theme.red }); break
                }
            }
        }
        if (entries.length === 0)
            return
        menu.minWidth = 0
        menu.show(item, x, y, entries, function(id) {
            if (id === "mute" || id === "unmute") {
                run(() => actions.setChannelMuted(channelId, id === "mute"))
            } else if (id === "renameThread") {
                Threads.showRenameThreadDialog(sidebar, appState, channelId)
            } else if (id === "deleteThread") {
                Threads.deleteThreadWithConfirm(sidebar, appState, channelId)
            } else if (id === "rename") {
                Dialogs.showTextFormDialog(sidebar, {
                    label: "НАЗВАНИЕ КАНАЛА", title: "Переименовать канал", button: "Сохранить",
                    initial: name, submit: text => Widgets.wait(actions.renameChannel(channelId, text))
                })
            } else if (id === "slowmode") {
                Dialogs.showSlowmodePicker(sidebar, actions, channelId, name, slowmode)
            } else if (id === "delete") {
                Dialogs.confirm(sidebar, "Удалить «" + name + "»? Это действие нельзя отменить.",
                                "Удалить канал", "Удалить").then(yes => {
                    if (yes && alive())
                        run(() => actions.deleteChannel(channelId))
                })
            }
        })
    }

    function openCategoryMenu(item, x, y, categoryId, name) {
        const labels = { createText: "Создать текстовый канал", createVoice: "Создать голосовой канал",
                         rename: "Переименовать категорию", delete: "Удалить категорию" }
        const entries = sidebarModel.categoryMenu().map(id => ({
            id: id, label: labels[id], color: id === "delete" ? Theme.red : undefined }))
        if (entries.length === 0)
            return
        const guildId = sidebarModel.guildId
        menu.minWidth = 0
        menu.show(item, x, y, entries, function(id) {
            if (id === "createText" || id === "createVoice") {
                Dialogs.showCreateChannelDialog(sidebar, actions, guildId, id === "createVoice", categoryId)
            } else if (id === "rename") {
                Dialogs.showTextFormDialog(sidebar, {
                    label: "НАЗВАНИЕ", title: "Переименовать категорию", button: "Сохранить",
                    initial: name, submit: text => Widgets.wait(actions.renameCategory(categoryId, text))
                })
            } else if (id === "delete") {
                Dialogs.confirm(sidebar, "Каналы из «" + name + "» останутся, но без категории.",
                                "Удалить категорию", "Удалить").then(yes => {
                    if (yes && alive())
                        run(() => actions.deleteCategory(categoryId))
                })
            }
        })
    }

    function openVolumeMenu(item, x, y, userId, name) {
        const voice = sidebar.voice
        if (!voice)
            return
        menu.minWidth = 0
        menu.show(item, x, y, [{ id: "volume", kind: "volume", label: "Громкость: " + name,
                                 value: voice.userVolume(userId) }],
                  null, value => voice.setUserVolume(userId, value))
    }

    function accepts(targetCategory, targetId) {
        return function(source) {
            return source && source.active !== undefined
                && sidebarModel.accepts(source.category, source.itemId, targetCategory, targetId)
        }
    }
    function drop(source, targetCategory, targetId) {
        const move = sidebarModel.dropMove(source.category, source.itemId, targetCategory, targetId)
        if (move.id === undefined)
            return
        const guildId = sidebarModel.guildId
        if (move.category)
            run(() => actions.moveCategory(guildId, move.id, move.index))
        else
            run(() => actions.moveChannel(guildId, move.id, move.categoryId, move.index))
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            ServerHeader {
                id: header
                anchors.fill: parent
                visible: sidebarModel.guildId !== 0
                name: sidebarModel.guildName
                onMenuRequested: sidebar.openServerMenu()
            }
            Rectangle {
                anchors.fill: parent
                visible: sidebarModel.guildId === 0
                color: Theme.panel
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
            }
        }

        VoiceStatusPanel {
            Layout.fillWidth: true
            placed: Theme.userPanelTop
            voice: sidebar.voice
            appState: sidebar.appState
            onSoundboardRequested: anchor => Sounds.showSoundboard(sidebar, anchor, sidebar.appState,
                                                                   sidebar.voice)
        }
        UserPanel {
            Layout.fillWidth: true
            visible: Theme.userPanelTop
            appState: sidebar.appState
            voice: sidebar.voice
            onSettingsRequested: sidebar.settingsRequested()
        }

        Item {
            id: bodySlot
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Item {
                id: bodyContent
                width: parent.width
                height: parent.height

                Spinner {
                    anchors.centerIn: parent
                    visible: sidebar.body === "loading"
                    color: Theme.muted
                }

                ListView {
                    id: list
                    objectName: "channelList"
                    anchors.fill: parent
                    anchors.topMargin: 8
                    visible: sidebar.body === "list"
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: sidebarModel
                    delegate: Item {
                        id: row
                        required property real rowKey
                        required property string kind
                        required property real itemId
                        required property string name
                        required property bool voice
                        required property real categoryId
                        required property bool active
                        required property bool unread
                        required property bool muted
                        required property int mentions
                        required property bool collapsed
                        required property int slowmode
                        required property real userId
                        required property var user
                        required property bool speaking
                        required property bool micMuted
                        required property bool deafened

                        x: 8
                        width: ListView.view.width - 16
                        height: loader.item ? loader.item.implicitHeight : 0

                        Loader {
                            id: loader
                            width: parent.width
                            sourceComponent: row.kind === "category" ? categoryRow
                                           : row.kind === "voiceMember" ? memberRow
                                           : row.kind === "empty" ? emptyRow : channelRow
                        }

                        Component {
                            id: channelRow
                            ChannelTile {
                                itemId: row.itemId
                                name: row.name
                                voice: row.voice
                                thread: row.kind === "thread"
                                active: row.active
                                unread: row.unread
                                muted: row.muted
                                mentions: row.mentions
                                manage: sidebarModel.manageChannels
                                dragCard: card
                                acceptsDrop: sidebar.accepts(false, row.itemId)
                                onTapped: {
                                    if (row.voice) {
                                        if (sidebar.voice)
                                            sidebar.voice.join(row.itemId)
                                    } else {
                                        sidebarModel.open(row.itemId)
                                    }
                                }
                                onMenuRequested: (x, y) => sidebar.openChannelMenu(
                                    this, x, y, row.itemId, row.name, row.voice, row.muted,
                                    row.slowmode, row.kind === "thread")
                                onDropped: source => sidebar.drop(source, false, row.itemId)
                            }
                        }
                        Component {
                            id: categoryRow
                            CategoryHeader {
                                itemId: row.itemId
                                name: row.name
                                collapsed: row.collapsed
                                manage: sidebarModel.manageChannels
                                dragCard: card
                                acceptsDrop: sidebar.accepts(true, row.itemId)
                                onToggled: sidebarModel.toggleCollapsed(row.itemId)
                                onCreateRequested: Dialogs.showCreateChannelDialog(
                                    sidebar, actions, sidebarModel.guildId, false, row.itemId)
                                onMenuRequested: (x, y) => sidebar.openCategoryMenu(
                                    this, x, y, row.itemId, row.name)
                                onDropped: source => sidebar.drop(source, true, row.itemId)
                            }
                        }
                        Component {
                            id: memberRow
                            VoiceMemberRow {
                                user: row.user
                                name: row.name
                                speaking: row.speaking
                                micMuted: row.micMuted
                                deafened: row.deafened
                                onTapped: sidebar.profileRequested(row.userId, sidebarModel.guildId, this)
                                onMenuRequested: (x, y) => {
                                    const voice = sidebar.voice
                                    if (voice && StageRules.offersVolumeMenu(row.userId, row.itemId,
                                                                             sidebarModel.myId,
                                                                             voice.channelId))
                                        sidebar.openVolumeMenu(this, x, y, row.userId, row.name)
                                }
                            }
                        }
                        Component {
                            id: emptyRow
                            Item {
                                implicitHeight: 40
                                Text {
                                    x: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Каналов пока нет"
                                    textFormat: Text.PlainText
                                    color: Theme.faint
                                    font.pixelSize: 14 * Theme.textScale
                                }
                            }
                        }
                    }
                }
            }

            ParallelAnimation {
                id: bodyEntry
                NumberAnimation { target: bodyContent; property: "opacity"; from: 0; to: 1; duration: Motion.of(180); easing.type: Easing.OutCubic }
                NumberAnimation { target: bodyContent; property: "y"; from: bodySlot.height * 0.015; to: 0; duration: Motion.of(180); easing.type: Easing.OutCubic }
            }
        }

        VoiceStatusPanel {
            Layout.fillWidth: true
            placed: !Theme.userPanelTop
            voice: sidebar.voice
            appState: sidebar.appState
            onSoundboardRequested: anchor => Sounds.showSoundboard(sidebar, anchor, sidebar.appState,
                                                                   sidebar.voice)
        }
        UserPanel {
            Layout.fillWidth: true
            visible: !Theme.userPanelTop
            appState: sidebar.appState
            voice: sidebar.voice
            onSettingsRequested: sidebar.settingsRequested()
        }
    }

    // What a drag carries, drawn under the pointer at the offset it was grabbed by.
    Item {
        id: card
        objectName: "dragCard"
        property bool active: false
        property bool category: false
        property real itemId: 0
        property bool voice: false
        property string name: ""

        function prepare(item, px, py, isCategory, id, isVoice, label) {
            const at = item.mapToItem(sidebar, 0, 0)
            const grabX = Math.min(px, width - 12)
            x = at.x + px - grabX
            y = at.y
            Drag.hotSpot.x = grabX
            Drag.hotSpot.y = py
            category = isCategory
            itemId = id
            voice = isVoice
            name = label
        }
        function begin() {
            active = true
            Drag.active = true
        }
        function finish() {
            Drag.drop()
            Drag.active = false
            active = false
        }

        z: 100
        width: 220
        height: 36
        visible: active
        Drag.keys: ["orvell-sidebar"]
        Drag.source: card

        Elevation {
            anchors.fill: parent
            radius: 6
            depth: 10
            strength: 0.4
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Theme.selected
            Row {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                SvgIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    source: card.category ? "qrc:/assets/icons/folder.svg"
                          : card.voice ? "qrc:/assets/icons/volume.svg" : "qrc:/assets/icons/hash.svg"
                    color: Theme.muted
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: card.width - 46
                    text: card.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textStrong
                    font.pixelSize: 14.5 * Theme.textScale
                }
            }
        }
    }

    SidebarMenu { id: menu }
}
