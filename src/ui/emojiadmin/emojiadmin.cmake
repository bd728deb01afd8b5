# A server's emoji and sticker pages of its settings. Paths relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  emojiadmin/emoji_admin_rules.cpp emojiadmin/emoji_admin_rules.h
  emojiadmin/emoji_admin_lists.cpp emojiadmin/emoji_admin_lists.h)
list(APPEND ORVELL_AREA_QML_TYPES emojiadmin/emojiadmin_qml_types.h)
list(APPEND ORVELL_AREA_QML
  emojiadmin/EmojiTab.qml
  emojiadmin/StickersTab.qml)
