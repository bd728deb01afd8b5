# A server's settings window: its tabs, the overview, roles, members and bans. Paths relative to
# src/ui.
list(APPEND ORVELL_AREA_SOURCES
  admin/admin_rules.cpp admin/admin_rules.h
  admin/admin_views.cpp admin/admin_views.h)
list(APPEND ORVELL_AREA_QML_TYPES admin/admin_qml_types.h)
list(APPEND ORVELL_AREA_QML
  admin/ServerSettings.qml
  admin/ServerSettingsFlows.qml
  admin/ServerAdmin.qml
  admin/OverviewTab.qml
  admin/RolesTab.qml
  admin/RoleEditorPane.qml
  admin/AdminMembersTab.qml
  admin/BansTab.qml)
list(APPEND ORVELL_AREA_SINGLETONS admin/ServerAdmin.qml)
list(APPEND ORVELL_AREA_ICONS ${PROJECT_SOURCE_DIR}/assets/icons/blocked.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/minus.svg)
