orvell_test(tst_emoji SOURCES tst_emoji.cpp LIBS orvell_core)
