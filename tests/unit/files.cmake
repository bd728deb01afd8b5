orvell_test(tst_images SOURCES tst_images.cpp LIBS orvell_core Qt6::Gui)
