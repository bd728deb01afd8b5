# The settings frame shared by the user's and a server's settings, its page elements, and the
# appearance page. Paths relative to src/ui.
list(APPEND ORVELL_AREA_QML
  settings/AppearanceTab.qml
  settings/SettingsShell.qml
  settings/NavTile.qml
  settings/SettingsTitle.qml
  settings/SettingsHeading.qml
  settings/SettingsCard.qml)
list(APPEND ORVELL_AREA_SOURCES
  settings/settings_rules.cpp settings/settings_rules.h
  settings/notification_settings.cpp settings/notification_settings.h)
list(APPEND ORVELL_AREA_QML_TYPES settings/settings_qml_types.h)
list(APPEND ORVELL_AREA_QML
  settings/SettingsDialog.qml
  settings/AccountTab.qml
  settings/PasswordDialog.qml
  settings/NotificationsTab.qml
  settings/AboutTab.qml)
list(APPEND ORVELL_AREA_ICONS
  ${PROJECT_SOURCE_DIR}/assets/icons/person.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/bell.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/palette.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/lock.svg)
