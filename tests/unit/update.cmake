# The self-update's rules.
orvell_test(tst_update_rules SOURCES tst_update_rules.cpp LIBS orvell_core_update)
