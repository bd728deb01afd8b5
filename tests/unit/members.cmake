# This area's unit tests (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_member_rules SOURCES tst_member_rules.cpp LIBS orvell_viewmodels)
  orvell_test(tst_member_list_model SOURCES tst_member_list_model.cpp LIBS orvell_viewmodels)
  orvell_test(tst_profile_rules SOURCES tst_profile_rules.cpp LIBS orvell_viewmodels)
endif()
