# The dialogs' rules (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_dialog_rules SOURCES tst_dialog_rules.cpp LIBS orvell_viewmodels)
endif()
