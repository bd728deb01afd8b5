# Voice and video notes: the recorder and its rules. Paths relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  notes/note_rules.cpp notes/note_rules.h
  notes/note_recorder.cpp notes/note_recorder.h)
