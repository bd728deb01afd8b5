#pragma once

// The microphone and the camera of notes through Qt Multimedia.

#include "note_recorder.h"

namespace orvell::notes {

// Real devices, the wall clock, a monotonic clock and the system's temporary folder.
NoteDevices qtNoteDevices();

// The level of 16-bit mono samples in dBFS (minus infinity for silence).
double dbfsOf(const qint16 *samples, qsizetype count);

} // namespace orvell::notes
