# The poll card's rules and view (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_poll_rules SOURCES tst_poll_rules.cpp LIBS orvell_viewmodels)
  orvell_test(tst_poll_card_model SOURCES tst_poll_card_model.cpp LIBS orvell_viewmodels)
endif()
