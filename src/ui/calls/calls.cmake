# Direct calls: the incoming-call card with its ring, and a conversation's call panel. Paths
# relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  calls/call_ring.cpp calls/call_ring.h
  calls/call_views.cpp calls/call_views.h)
list(APPEND ORVELL_AREA_QML_TYPES calls/calls_qml_types.h)
list(APPEND ORVELL_AREA_QML
  calls/CallRoundButton.qml
  calls/IncomingCallOverlay.qml
  calls/DMCallPanel.qml)
list(APPEND ORVELL_AREA_ICONS
  ${PROJECT_SOURCE_DIR}/assets/icons/call_camera.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/call_camera_off.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/call_screen.svg)
