orvell_test(tst_dev_router SOURCES tst_dev_router.cpp LIBS orvell_devserver)
