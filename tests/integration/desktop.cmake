# The Linux backends: a fake notification service on the session bus and a real sound played
# into the sound server; each part skips when its service is missing.
if(TARGET orvell_platform AND UNIX AND NOT APPLE)
  orvell_test(tst_desktop_linux SOURCES tst_desktop_linux.cpp LIBS orvell_platform Qt6::DBus)
endif()
