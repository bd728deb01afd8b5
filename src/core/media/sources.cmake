target_sources(orvell_core PRIVATE
  media/images.cpp media/images.h
  media/media_cache.cpp media/media_cache.h
)
# Image preparation decodes and encodes through QImage.
target_link_libraries(orvell_core PUBLIC Qt6::Gui)
