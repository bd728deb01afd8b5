import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// Starts a conversation with one person, or in group mode with up to nine chosen people,
// picked from the user's contacts.
AppDialog {
    id: dialog
    objectName: "newConversationDialog"
    property var storeActions: null
    property alias appState: contacts.appState
    property bool group: false
    property bool busy: false
    // Outlives the dialog in the closures of running requests, which must not touch it once
    // it has closed.
    readonly property var life: ({ alive: true })
    Component.onDestruction: life.alive = false

    title: group ? "Создать группу" : "Начать беседу"
    subtitle: group ? "Выберите до 9 человек: друзей или участников ваших серверов."
                    : "Выберите собеседника из друзей или участников ваших серверов."

    // One start at a time; a failure shows as a toast and leaves the selection as it was.
    function start(userIds) {
        if (userIds.length === 0 || busy || !storeActions)
            return
        busy = true
        const life = dialog.life
        Widgets.guarded(dialog, () => Widgets.wait(dialog.storeActions.openDM(userIds)))
            .then(ok => {
                if (!life.alive)
                    return
                dialog.busy = false
                if (ok)
                    dialog.done(true)
            })
    }

    function tapped(userId) {
        if (group)
            contacts.toggle(userId)
        else
            start([userId])
    }

    ContactListModel {
        id: contacts
        query: search.text
    }

    ColumnLayout {
        width: parent.width
        height: 340
        spacing: 8

        AppTextField {
            id: search
            objectName: "newConversationSearch"
            Layout.fillWidth: true
            placeholderText: "Поиск по имени или логину"
            prefixIcon: "qrc:/assets/icons/search.svg"
            focus: true
            Component.onCompleted: forceActiveFocus()
        }
        ListView {
            id: list
            objectName: "newConversationList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: contacts
            spacing: 2
            delegate: ContactRow {
                required property real userId
                required property string displayName
                required property string login
                required property var user
                required property string presence
                required property bool chosen
                objectName: "contactRow-" + login
                width: list.width
                person: user
                name: displayName
                handle: login
                dot: presence
                checkable: dialog.group
                ticked: chosen
                onTapped: dialog.tapped(userId)
            }
        }
    }

    actions: [
        AppButton {
            objectName: "newConversationCancel"
            flat: true
            text: "Отмена"
            onClicked: dialog.done(undefined)
        },
        AppButton {
            objectName: "newConversationCreate"
            visible: dialog.group
            text: SocialRules.groupButtonLabel(contacts.chosenCount)
            enabled: SocialRules.groupButtonEnabled(contacts.chosenCount, dialog.busy)
            onClicked: dialog.start(contacts.chosen)
        }
    ]
}
