# The voice stage: the tiles and their layout, the session buttons, the quality bars and the
# sidebar's session panel. Paths relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  stage/stage_rules.cpp stage/stage_rules.h
  stage/stage_model.cpp stage/stage_model.h
  stage/share_picker_model.cpp stage/share_picker_model.h)
list(APPEND ORVELL_AREA_QML_TYPES stage/stage_qml_types.h)
list(APPEND ORVELL_AREA_QML
  stage/VoiceStage.qml
  stage/CallVideoGrid.qml
  stage/VideoTile.qml
  stage/QualityBars.qml
  stage/VoiceControls.qml
  stage/StageButton.qml
  stage/VoiceStatusPanel.qml
  stage/SharePicker.qml
  stage/Share.qml
  stage/ShareFlows.qml)
list(APPEND ORVELL_AREA_SINGLETONS stage/Share.qml)
list(APPEND ORVELL_AREA_ICONS
  ${PROJECT_SOURCE_DIR}/assets/icons/stage_videocam.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/stage_videocam_off.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/stage_share.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/stage_share_stop.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/stage_soundboard.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/stage_signal.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/stage_screen.svg)
