orvell_test(tst_global_keys SOURCES tst_global_keys.cpp LIBS orvell_core)
