# The voice stage's rules and its tile model (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_stage_rules SOURCES tst_stage_rules.cpp LIBS orvell_viewmodels)
  orvell_test(tst_stage_model SOURCES tst_stage_model.cpp
    LIBS orvell_viewmodels orvell_devserver orvell_media)
  target_include_directories(tst_stage_model PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration)
  orvell_test(tst_stage_views QML
    SOURCES tst_stage_views.cpp ../support/qml_test_support.cpp ../support/qml_test_support.h
    LIBS orvell_viewmodels orvell_uiplugin orvell_devserver orvell_media Qt6::Quick
      Qt6::QuickControls2)
  target_include_directories(tst_stage_views PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration)
endif()
