import QtQuick
import Orvell
import Orvell.Base

// The stage as a call panel shows it: no header, 420 high.
VoiceStage {
    embedded: true
    implicitHeight: 420
    height: 420
}
