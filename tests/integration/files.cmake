orvell_test(tst_media_cache SOURCES tst_media_cache.cpp
  LIBS orvell_core orvell_devserver Qt6::Network)
