# The voice settings page: its rules, the push-to-talk key binding, and the view model over a
# voice session on the fake engine.
if(TARGET orvell_viewmodels)
  orvell_test(tst_voice_settings SOURCES tst_voice_settings.cpp LIBS orvell_viewmodels orvell_media)
endif()
