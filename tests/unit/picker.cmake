# This area's unit tests (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_picker_models SOURCES tst_picker_models.cpp LIBS orvell_viewmodels)
endif()
