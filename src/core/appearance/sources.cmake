target_sources(orvell_core_appearance PRIVATE
  appearance/appearance.cpp appearance/appearance.h
  appearance/palette.cpp appearance/palette.h
  appearance/theme.cpp appearance/theme.h
  appearance/theme_settings.cpp appearance/theme_settings.h
  appearance/toast_slot.cpp appearance/toast_slot.h
  appearance/widget_rules.cpp appearance/widget_rules.h
)
# Colours, fonts and the application palette come from QtGui.
target_link_libraries(orvell_core_appearance PUBLIC Qt6::Gui)
# The QML module registers Theme and Appearance under their own names (foreign types).
qt_extract_metatypes(orvell_core_appearance)
