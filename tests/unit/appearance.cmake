orvell_test(tst_theme SOURCES tst_theme.cpp LIBS orvell_core)
target_compile_definitions(tst_theme PRIVATE
  ORVELL_THEME_ASSET="${PROJECT_SOURCE_DIR}/assets/theme.json")
orvell_test(tst_widget_rules SOURCES tst_widget_rules.cpp LIBS orvell_core)
