# This area's unit tests (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_settings_rules SOURCES tst_settings_rules.cpp LIBS orvell_viewmodels)
endif()
