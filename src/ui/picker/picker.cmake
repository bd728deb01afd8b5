# The emoji and sticker pickers. Paths relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  picker/picker_rows.cpp picker/picker_rows.h
  picker/picker_models.cpp picker/picker_models.h)
list(APPEND ORVELL_AREA_QML_TYPES picker/picker_qml_types.h)
list(APPEND ORVELL_AREA_QML
  picker/Pickers.qml
  picker/EmojiPicker.qml
  picker/StickerPicker.qml)
list(APPEND ORVELL_AREA_SINGLETONS picker/Pickers.qml)
