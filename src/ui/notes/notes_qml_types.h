#pragma once

// Makes the notes' recorder and painters known to QML.

#include "note_painters.h"
#include "note_recorder.h"

#include <QQmlEngine>

namespace orvell::qml {

struct NoteRecorderForeign {
    Q_GADGET
    QML_FOREIGN(orvell::notes::NoteRecorder)
    QML_NAMED_ELEMENT(NoteRecorder)
    QML_UNCREATABLE("The composer owns its recorder")
};

struct LiveLevelsForeign {
    Q_GADGET
    QML_FOREIGN(orvell::notes::LiveLevels)
    QML_NAMED_ELEMENT(LiveLevels)
};

struct WaveformForeign {
    Q_GADGET
    QML_FOREIGN(orvell::notes::Waveform)
    QML_NAMED_ELEMENT(Waveform)
};

} // namespace orvell::qml
