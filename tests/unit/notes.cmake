# Voice and video notes: the rules and the recorder over fake devices and a fake clock.
if(TARGET orvell_viewmodels)
  orvell_test(tst_note_recorder SOURCES tst_note_recorder.cpp LIBS orvell_viewmodels)
endif()
