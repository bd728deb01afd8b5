import QtQuick
import QtQuick.Controls.Basic
import Orvell
import Orvell.Base

// The push-to-talk key: its name, and "Изменить", after which the next key or mouse button
// pressed anywhere becomes the key (Escape keeps the old one). Polling ends with this item.
Row {
    id: binder
    property var keys: null
    property var appState: null
    property alias binding: binding
    // The binding ended (a new key is stored, or Escape kept the old one).
    signal keyChosen()

    spacing: 12

    PttKeyBinding {
        id: binding
        keys: binder.keys
        state: binder.appState
        onFinished: binder.keyChosen()
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: "Клавиша:"
        color: Theme.text
        font.pixelSize: 14 * Theme.textScale
    }

    Rectangle {
        objectName: "pttKeyBox"
        property alias text: keyText.text
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(120, keyText.implicitWidth + 28)
        height: 36
        radius: 8
        color: Theme.rail
        border.width: binding.waiting ? 2 : 1
        border.color: binding.waiting ? Theme.red : Theme.divider

        Text {
            id: keyText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: binding.waiting ? "Нажмите клавишу или кнопку мыши… (Esc — отмена)" : binding.keyName
            color: binding.waiting ? Theme.red : Theme.textStrong
            font.pixelSize: 14 * Theme.textScale
            font.weight: Font.DemiBold
        }
    }

    AppButton {
        objectName: "pttChange"
        anchors.verticalCenter: parent.verticalCenter
        visible: !binding.waiting
        text: "Изменить"
        onClicked: binding.start()
    }
}
