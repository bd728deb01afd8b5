orvell_test(tst_prefs SOURCES tst_prefs.cpp LIBS orvell_core)

# A process that saves in a loop, killed at random by tst_prefs_crash.
add_executable(prefs_crash_writer prefs_crash_writer.cpp)
target_link_libraries(prefs_crash_writer PRIVATE orvell_core)
orvell_warnings(prefs_crash_writer)
orvell_test(tst_prefs_crash SOURCES tst_prefs_crash.cpp LIBS orvell_core)
add_dependencies(tst_prefs_crash prefs_crash_writer)
target_compile_definitions(tst_prefs_crash PRIVATE
  ORVELL_PREFS_CRASH_WRITER="$<TARGET_FILE:prefs_crash_writer>")

# Another instance of the program, holding a profile until it is killed, for tst_profile_lock.
add_executable(profile_lock_holder profile_lock_holder.cpp)
target_link_libraries(profile_lock_holder PRIVATE orvell_core)
orvell_warnings(profile_lock_holder)
orvell_test(tst_profile_lock SOURCES tst_profile_lock.cpp LIBS orvell_core)
add_dependencies(tst_profile_lock profile_lock_holder)
target_compile_definitions(tst_profile_lock PRIVATE
  ORVELL_PROFILE_LOCK_HOLDER="$<TARGET_FILE:profile_lock_holder>")
