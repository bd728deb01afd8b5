# The quick switcher's and the keyboard shortcuts' rules and lists (only where the view models
# are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_switcher_rules SOURCES tst_switcher_rules.cpp LIBS orvell_viewmodels)
  orvell_test(tst_shortcut_rules SOURCES tst_shortcut_rules.cpp LIBS orvell_viewmodels)
endif()
