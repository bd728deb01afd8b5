orvell_test(tst_devserver_admin SOURCES tst_devserver_admin.cpp
  LIBS orvell_devserver Qt6::Network Qt6::WebSockets)
