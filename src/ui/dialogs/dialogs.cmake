# The server and channel dialogs: their C++ (view models and rules), the header that makes
# them known to QML, their QML files and singletons, and the icons they add.
set(ORVELL_DIALOG_SOURCES
  dialogs/dialog_rules.cpp dialogs/dialog_rules.h
  dialogs/invite_view.cpp dialogs/invite_view.h)
set(ORVELL_DIALOG_QML_TYPES dialogs/dialog_qml_types.h)
set(ORVELL_DIALOG_QML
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
set(ORVELL_DIALOG_SINGLETONS dialogs/Dialogs.qml)
set(ORVELL_DIALOG_ICONS ${PROJECT_SOURCE_DIR}/assets/icons/login.svg)
