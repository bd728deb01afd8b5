import QtQuick
import QtQuick.Layouts
import Orvell
import Orvell.Base

// Picks a contact who is not yet in the group; closes with that person's id.
AppDialog {
    id: dialog
    objectName: "addMemberDialog"
    property alias appState: candidates.appState
    property alias conversationId: candidates.conversationId

    title: "Добавить в группу"
    dialogWidth: 440

    ContactListModel { id: candidates }

    Item {
        width: parent.width
        implicitHeight: candidates.count > 0 ? 300 : empty.implicitHeight + 24

        Text {
            id: empty
            objectName: "addMemberEmpty"
            anchors.centerIn: parent
            visible: candidates.count === 0
            text: "Некого добавить"
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 14 * Theme.textScale
        }
        ListView {
            id: list
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(360, parent.width)
            height: 300
            visible: candidates.count > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: candidates
            spacing: 2
            delegate: ContactRow {
                required property real userId
                required property string displayName
                required property string login
                required property var user
                required property string presence
                objectName: "addMemberRow-" + login
                width: list.width
                person: user
                name: displayName
                handle: login
                dot: presence
                compact: true
                onTapped: dialog.done(userId)
            }
        }
    }

    actions: [
        AppButton {
            flat: true
            text: "Отмена"
            onClicked: dialog.done(undefined)
        }
    ]
}
