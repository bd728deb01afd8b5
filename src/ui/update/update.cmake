# The self-update as the screens see it: the updater's view and the home screen's banner. Paths
# relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  update/update_view.cpp update/update_view.h)
list(APPEND ORVELL_AREA_QML_TYPES update/update_qml_types.h)
list(APPEND ORVELL_AREA_QML
  update/UpdateBanner.qml)
list(APPEND ORVELL_AREA_ICONS
  ${PROJECT_SOURCE_DIR}/assets/icons/update.svg)
