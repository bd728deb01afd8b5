orvell_test(tst_realtime SOURCES tst_realtime.cpp LIBS orvell_core)
orvell_test(tst_log_text SOURCES tst_log_text.cpp LIBS orvell_core)
