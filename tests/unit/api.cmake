orvell_test(tst_api_addresses SOURCES tst_api_addresses.cpp LIBS orvell_core)
