# Voice and video notes: the recorder and its rules. Paths relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  notes/note_rules.cpp notes/note_rules.h
  notes/note_recorder.cpp notes/note_recorder.h)
list(APPEND ORVELL_AREA_SOURCES
  notes/qt_note_devices.cpp notes/qt_note_devices.h
  notes/note_painters.cpp notes/note_painters.h)
list(APPEND ORVELL_AREA_QML_TYPES notes/notes_qml_types.h)
list(APPEND ORVELL_AREA_QML
  notes/RecordButton.qml
  notes/RecordingBar.qml
  notes/RoundVideo.qml
  notes/VideoNotePreview.qml
  notes/VoiceNoteView.qml
  notes/VideoNoteView.qml)
