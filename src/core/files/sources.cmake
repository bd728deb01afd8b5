target_sources(orvell_core_files PRIVATE
  files/images.cpp files/images.h
  files/media_cache.cpp files/media_cache.h
)
# Image preparation decodes and encodes through QImage.
target_link_libraries(orvell_core_files PUBLIC Qt6::Gui)
