target_sources(orvell_core_voice PRIVATE
  voice/voice_controller.cpp voice/voice_controller.h
  voice/share_quality.cpp voice/share_quality.h
)
# The controller drives the media engine.
target_link_libraries(orvell_core_voice PUBLIC orvell_media)
