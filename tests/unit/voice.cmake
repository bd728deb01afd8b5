orvell_test(tst_share_quality SOURCES tst_share_quality.cpp LIBS orvell_core)
