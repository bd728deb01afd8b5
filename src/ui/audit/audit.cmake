# A server's audit log page: the rows' sentences and stamps, the pager and the page. Paths
# relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  audit/audit_rules.cpp audit/audit_rules.h
  audit/audit_log_model.cpp audit/audit_log_model.h)
list(APPEND ORVELL_AREA_QML_TYPES audit/audit_qml_types.h)
list(APPEND ORVELL_AREA_QML
  audit/AuditLogTab.qml
  audit/AuditRow.qml)
list(APPEND ORVELL_AREA_ICONS
  ${PROJECT_SOURCE_DIR}/assets/icons/gavel.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/history.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/shield.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/shield_outline.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/audit_image.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/audit_link.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/audit_folder_off.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/audit_add_moderator.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/audit_remove_moderator.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/audit_sweep.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/audit_pin_outline.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/audit_sticker_outline.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/audit_library_music.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/audit_music_off.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/audit_error.svg)
# Other pages list some of these icons too; each may be in the resources once.
list(REMOVE_DUPLICATES ORVELL_AREA_ICONS)
