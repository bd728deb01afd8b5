orvell_test(tst_devserver_session SOURCES tst_devserver_session.cpp
  LIBS orvell_devserver Qt6::Network Qt6::WebSockets)
