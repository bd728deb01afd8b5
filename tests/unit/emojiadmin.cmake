# This area's unit tests (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_emoji_admin_rules SOURCES tst_emoji_admin_rules.cpp LIBS orvell_viewmodels)
  orvell_test(tst_emoji_admin_lists SOURCES tst_emoji_admin_lists.cpp LIBS orvell_viewmodels)
endif()
