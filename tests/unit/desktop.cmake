orvell_test(tst_desktop_services SOURCES tst_desktop_services.cpp LIBS orvell_core)

# The window's close and quit decisions (needs the view models, left out of the sanitizer build).
if(TARGET orvell_viewmodels)
  orvell_test(tst_app_host_window SOURCES tst_app_host_window.cpp LIBS orvell_viewmodels)
endif()

# Win32-only units cannot build here, but a cross compiler can type-check them.
find_program(ORVELL_MINGW_CXX x86_64-w64-mingw32-g++)
if(ORVELL_MINGW_CXX)
  file(GLOB win_units CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/windows/*_win.cpp)
  foreach(unit ${win_units})
    get_filename_component(name ${unit} NAME_WE)
    add_test(NAME win32_syntax_${name}
             COMMAND ${ORVELL_MINGW_CXX} -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror
                     -I${PROJECT_SOURCE_DIR}/src/platform ${unit})
    set_tests_properties(win32_syntax_${name} PROPERTIES LABELS core)
  endforeach()
endif()
