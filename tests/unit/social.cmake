# This area's unit tests (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_social_rules SOURCES tst_social_rules.cpp LIBS orvell_viewmodels)
  orvell_test(tst_social_lists SOURCES tst_social_lists.cpp LIBS orvell_viewmodels)
endif()
