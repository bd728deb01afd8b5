# The audit log's rules and its pager (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_audit_rules SOURCES tst_audit_rules.cpp LIBS orvell_viewmodels)
  orvell_test(tst_audit_log_model SOURCES tst_audit_log_model.cpp LIBS orvell_viewmodels)
endif()
# The page itself, offscreen or under Xvfb (only where the QML module is built).
if(TARGET orvell_uiplugin)
  orvell_test(tst_audit_log_tab QML
    SOURCES tst_audit_log_tab.cpp ${PROJECT_SOURCE_DIR}/tests/support/qml_test_support.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/qml_test_support.h
    LIBS orvell_viewmodels orvell_uiplugin Qt6::Quick Qt6::QuickControls2)
endif()
