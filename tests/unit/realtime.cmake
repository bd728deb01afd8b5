orvell_test(tst_realtime SOURCES tst_realtime.cpp LIBS orvell_core)
