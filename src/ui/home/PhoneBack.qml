import QtQuick

// Carries the phone layout's back action to everything inside it; Phone.backOf(item) finds it.
Item {
    id: scope
    property var action: null
    readonly property bool isPhoneBack: true
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }
}
