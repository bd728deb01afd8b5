# The thread rules and views (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_thread_rules SOURCES tst_thread_rules.cpp LIBS orvell_viewmodels)
  orvell_test(tst_thread_views SOURCES tst_thread_views.cpp LIBS orvell_viewmodels)
endif()
