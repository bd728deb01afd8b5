# The X11 backend against the test's X server, with keys and buttons pressed through XTEST; it
# skips without a display. It presses real keys, so nothing else runs meanwhile.
if(TARGET orvell_platform AND UNIX AND NOT APPLE)
  find_package(X11)
  if(X11_FOUND AND X11_Xi_FOUND AND X11_Xtst_FOUND)
    orvell_test(tst_global_keys_x11 SOURCES tst_global_keys_x11.cpp
                LIBS orvell_platform X11::X11 X11::Xtst)
    set_tests_properties(tst_global_keys_x11 PROPERTIES RUN_SERIAL TRUE)
  endif()
endif()
