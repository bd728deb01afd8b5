# Voice and video notes: the recorder and its rules. Paths relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  notes/note_rules.cpp notes/note_rules.h
  notes/note_recorder.cpp notes/note_recorder.h)
list(APPEND ORVELL_AREA_SOURCES
  notes/qt_note_devices.cpp notes/qt_note_devices.h
  notes/note_painters.cpp notes/note_painters.h)
# Voice notes are encoded to AAC through GStreamer where its library is built, else written as
# WAV. The encoder builds apart: GStreamer's flags (-pthread) would void the view models'
# precompiled header. The view-model library is declared after the areas are read, hence the
# deferred call.
if(TARGET orvell_media_gst)
  add_library(orvell_notes_gst STATIC notes/voice_file.cpp notes/voice_file.h)
  target_compile_definitions(orvell_notes_gst PRIVATE ORVELL_NOTES_GST)
  target_include_directories(orvell_notes_gst PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/notes)
  target_link_libraries(orvell_notes_gst PUBLIC Qt6::Core QCoro6::Core PRIVATE orvell_media_gst)
  orvell_warnings(orvell_notes_gst)
  cmake_language(DEFER CALL target_link_libraries orvell_viewmodels PUBLIC orvell_notes_gst)
else()
  list(APPEND ORVELL_AREA_SOURCES notes/voice_file.cpp notes/voice_file.h)
endif()
list(APPEND ORVELL_AREA_QML_TYPES notes/notes_qml_types.h)
list(APPEND ORVELL_AREA_QML
  notes/RecordButton.qml
  notes/RecordingBar.qml
  notes/RoundVideo.qml
  notes/VideoNotePreview.qml
  notes/VoiceNoteView.qml
  notes/VideoNoteView.qml)
