# Forwarding, search and pinned messages (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_lookup_rules SOURCES tst_lookup_rules.cpp LIBS orvell_viewmodels)
  orvell_test(tst_lookup_models SOURCES tst_lookup_models.cpp LIBS orvell_viewmodels)
endif()
