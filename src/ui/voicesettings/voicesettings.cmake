# The voice page of the settings: devices, input mode and push-to-talk key, microphone
# processing, video codec and data saver. Paths relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  voicesettings/voice_settings_rules.cpp voicesettings/voice_settings_rules.h
  voicesettings/ptt_key_binding.cpp voicesettings/ptt_key_binding.h
  voicesettings/voice_settings_model.cpp voicesettings/voice_settings_model.h)
list(APPEND ORVELL_AREA_QML_TYPES voicesettings/voicesettings_qml_types.h)
list(APPEND ORVELL_AREA_QML
  voicesettings/VoiceTab.qml
  voicesettings/DevicePicker.qml
  voicesettings/PttKeyBinder.qml
  voicesettings/CameraPreview.qml)
list(APPEND ORVELL_AREA_ICONS
  ${PROJECT_SOURCE_DIR}/assets/icons/refresh.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/info.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/check_circle.svg)
