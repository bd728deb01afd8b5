# This area's unit tests (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_admin_rules SOURCES tst_admin_rules.cpp LIBS orvell_viewmodels)
  orvell_test(tst_admin_views SOURCES tst_admin_views.cpp LIBS orvell_viewmodels)
endif()
