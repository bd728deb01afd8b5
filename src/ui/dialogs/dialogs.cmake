# The server and channel dialogs: their C++ (view models and rules), the header that makes
# them known to QML, their QML files and singletons, and the icons they add.
list(APPEND ORVELL_AREA_SOURCES
  dialogs/dialog_rules.cpp dialogs/dialog_rules.h
  dialogs/invite_view.cpp dialogs/invite_view.h)
list(APPEND ORVELL_AREA_QML_TYPES dialogs/dialog_qml_types.h)
list(APPEND ORVELL_AREA_QML
  dialogs/Dialogs.qml
  dialogs/DialogFlows.qml
  dialogs/SectionLabel.qml
  dialogs/BusyButton.qml
  dialogs/DropDown.qml
  dialogs/ConfirmDialog.qml
  dialogs/TextFormDialog.qml
  dialogs/OptionCard.qml
  dialogs/AddGuildDialog.qml
  dialogs/CreateGuildDialog.qml
  dialogs/JoinOnboarding.qml
  dialogs/InviteDialog.qml
  dialogs/SlowmodeDialog.qml
  dialogs/ImagePicker.qml)
list(APPEND ORVELL_AREA_SINGLETONS dialogs/Dialogs.qml)
list(APPEND ORVELL_AREA_ICONS ${PROJECT_SOURCE_DIR}/assets/icons/login.svg)
