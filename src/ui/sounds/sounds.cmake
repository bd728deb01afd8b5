# The soundboard: the panel, a server's sounds tab and the add-sound dialog. Paths relative to
# src/ui.
list(APPEND ORVELL_AREA_SOURCES
  sounds/sound_rules.cpp sounds/sound_rules.h
  sounds/sound_lists.cpp sounds/sound_lists.h)
list(APPEND ORVELL_AREA_QML_TYPES sounds/sounds_qml_types.h)
list(APPEND ORVELL_AREA_QML
  sounds/Sounds.qml
  sounds/SoundsFlows.qml
  sounds/SoundboardPanel.qml
  sounds/SoundTile.qml
  sounds/SoundsTab.qml
  sounds/SoundsSettingsDialog.qml
  sounds/NewSoundDialog.qml)
list(APPEND ORVELL_AREA_SINGLETONS sounds/Sounds.qml)
