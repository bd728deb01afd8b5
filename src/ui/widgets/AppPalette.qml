pragma Singleton
import QtQuick

// The dark palette's colours. (QtQuick already has a type named Palette, hence the prefix.)
QtObject {
    readonly property color rail: "#080B12"
    readonly property color sidebar: "#0D1117"
    readonly property color chat: "#0B0F19"
    readonly property color panel: "#121923"
    readonly property color input: "#151C28"
    readonly property color hover: "#1B2533"
    readonly property color divider: "#252D3A"
    readonly property color text: "#D3DAE6"
    readonly property color textStrong: "#F3F6FC"
    readonly property color muted: "#99A4B4"
    readonly property color faint: "#697586"
    readonly property color accent: "#6366F1"
    readonly property color accentHover: "#7779FF"
    readonly property color green: "#35D39A"
    readonly property color red: "#F23F43"
    readonly property color yellow: "#F0B232"
    readonly property color link: "#9AA8FF"
}
