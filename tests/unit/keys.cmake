# The Windows key rules are plain code, so they are checked here (and under the sanitizers,
# where the platform library is not built) from their source.
orvell_test(tst_global_keys SOURCES tst_global_keys.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/windows/user32_global_keys.cpp LIBS orvell_core)
target_include_directories(tst_global_keys PRIVATE ${PROJECT_SOURCE_DIR}/src/platform)
