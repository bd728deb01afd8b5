orvell_test(tst_realtime_live SOURCES tst_realtime_live.cpp
  LIBS orvell_core orvell_devserver Qt6::Network Qt6::WebSockets)
