orvell_test(tst_app_session SOURCES tst_app_session.cpp
  LIBS orvell_core orvell_devserver Qt6::Network)
