orvell_test(tst_api_client SOURCES tst_api_client.cpp
  LIBS orvell_core orvell_devserver Qt6::Network)
orvell_test(tst_api_catalogue SOURCES tst_api_catalogue.cpp
  LIBS orvell_core orvell_devserver Qt6::Network)
