# This area's files (see src/ui/CMakeLists.txt): paths relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES)
list(APPEND ORVELL_AREA_QML_TYPES)
list(APPEND ORVELL_AREA_QML)
list(APPEND ORVELL_AREA_SINGLETONS)
list(APPEND ORVELL_AREA_ICONS)
