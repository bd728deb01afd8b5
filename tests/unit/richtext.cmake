orvell_test(tst_markdown SOURCES tst_markdown.cpp LIBS orvell_core)
