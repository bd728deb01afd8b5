# This area's unit tests (only where the view models are built).
if(TARGET orvell_viewmodels)
  orvell_test(tst_calls_ring SOURCES tst_calls_ring.cpp LIBS orvell_viewmodels)
endif()
