target_sources(orvell_core PRIVATE
  voice/voice_controller.cpp voice/voice_controller.h
)
