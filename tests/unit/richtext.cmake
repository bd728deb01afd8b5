orvell_test(tst_markdown SOURCES tst_markdown.cpp LIBS orvell_core)
# The views' side of rich text exists only where the QML module is built.
if(TARGET orvell_viewmodels)
  orvell_test(tst_rich_text_view SOURCES tst_rich_text_view.cpp LIBS orvell_viewmodels)
endif()
