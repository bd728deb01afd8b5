orvell_test(tst_prefs SOURCES tst_prefs.cpp LIBS orvell_core)

# A process that saves in a loop, killed at random by tst_prefs_crash.
add_executable(prefs_crash_writer prefs_crash_writer.cpp)
target_link_libraries(prefs_crash_writer PRIVATE orvell_core)
orvell_warnings(prefs_crash_writer)
orvell_test(tst_prefs_crash SOURCES tst_prefs_crash.cpp LIBS orvell_core)
add_dependencies(tst_prefs_crash prefs_crash_writer)
target_compile_definitions(tst_prefs_crash PRIVATE
  ORVELL_PREFS_CRASH_WRITER="$<TARGET_FILE:prefs_crash_writer>")
