import QtQuick

// The root view. It will switch between loading, sign-in and home by the session phase.
Item {
    id: root

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Orvell"
            color: "#f2f3f5"
            font.pixelSize: 32
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Загрузка…"
            color: "#b5bac1"
            font.pixelSize: 15
        }
    }
}
