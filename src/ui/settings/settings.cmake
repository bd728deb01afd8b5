# The settings frame shared by the user's and a server's settings, its page elements, and the
# appearance page. Paths relative to src/ui.
list(APPEND ORVELL_AREA_QML
  settings/AppearanceTab.qml
  settings/SettingsShell.qml
  settings/NavTile.qml
  settings/SettingsTitle.qml
  settings/SettingsHeading.qml
  settings/SettingsCard.qml)
