# The updater against the local service's download area.
orvell_test(tst_updater SOURCES tst_updater.cpp
  LIBS orvell_core_update orvell_devserver Qt6::Network)
