import QtQuick
import Orvell.Base

// A section's caption in a dialog; callers write it in capitals.
Text {
    textFormat: Text.PlainText
    color: Theme.labelColor
    font.pixelSize: 12 * Theme.textScale
    font.weight: Font.Bold
    font.letterSpacing: 0.4
}
