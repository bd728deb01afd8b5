foreach(name session faults files messages realtime gate)
  orvell_test(tst_devserver_${name} SOURCES tst_devserver_${name}.cpp devserver_fixture.h
    LIBS orvell_devserver Qt6::Network Qt6::WebSockets)
endforeach()
