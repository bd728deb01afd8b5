import QtQuick
import Orvell
import Orvell.Base

// A friend or a friend request: picture, name and login, the second line, and the round
// buttons its status allows. The friends view does what a button asks.
Item {
    id: row
    property real userId: 0
    property string displayName: ""
    property string login: ""
    property var user: null
    property string status: ""
    property string presence: ""
    property string subtitle: ""
    // Names of the buttons, in order: "message", "call", "remove", "accept", "decline", "cancel".
    property var actions: []

    signal actionRequested(string action)
    signal opened()
    signal profileRequested(Item item)

    readonly property bool isFriend: status === "friend"
    objectName: "friendRow-" + login
    implicitHeight: 62

    Rectangle {
        width: parent.width
        height: 0.5
        color: Theme.divider
    }
    HoverBox {
        id: box
        y: 1
        width: parent.width
        height: parent.height - 1
        radius: 10
    }
    MouseArea {
        anchors.fill: box
        enabled: row.isFriend
        cursorShape: row.isFriend ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: row.opened()
    }

    Row {
        x: 10
        anchors.verticalCenter: box.verticalCenter
        width: buttons.x - x - 8
        spacing: 12

        Avatar {
            id: avatar
            anchors.verticalCenter: parent.verticalCenter
            user: row.user
            size: 36
            presence: row.isFriend ? row.presence : ""
            cutout: box.hovered ? Theme.hover : Theme.chat
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: row.profileRequested(avatar)
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - avatar.width - 12
            Row {
                width: parent.width
                spacing: 6
                Text {
                    id: nameText
                    width: Math.min(implicitWidth, parent.width)
                    text: row.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.textStrong
                    font.pixelSize: 15 * Theme.textScale
                    font.weight: Font.DemiBold
                }
                Text {
                    anchors.baseline: nameText.baseline
                    width: Math.max(0, parent.width - nameText.width - 6)
                    text: row.login
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.muted
                    font.pixelSize: 13 * Theme.textScale
                }
            }
            Text {
                objectName: "friendSubtitle"
                width: parent.width
                text: row.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.muted
                font.pixelSize: 13 * Theme.textScale
            }
        }
    }

    Row {
        id: buttons
        anchors.right: box.right
        anchors.rightMargin: 10
        anchors.verticalCenter: box.verticalCenter
        spacing: 8
        Repeater {
            model: row.actions
            delegate: RoundAction {
                required property string modelData
                readonly property var look: ({
                    message: { name: "friendMessage", icon: "chat", tip: "Написать", color: Theme.muted },
                    call: { name: "friendCall", icon: "call", tip: "Позвонить", color: Theme.muted },
                    remove: { name: "friendRemove", icon: "person_remove", tip: "Удалить из друзей", color: Theme.red },
                    accept: { name: "friendAccept", icon: "check", tip: "Принять", color: Theme.green },
                    decline: { name: "friendDecline", icon: "close", tip: "Отклонить", color: Theme.red },
                    cancel: { name: "friendCancel", icon: "close", tip: "Отменить", color: Theme.red }
                })[modelData]
                objectName: look.name
                icon: "qrc:/assets/icons/" + look.icon + ".svg"
                tooltip: look.tip
                iconColor: look.color
                onTapped: row.actionRequested(modelData)
            }
        }
    }
}
