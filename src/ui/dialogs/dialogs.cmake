# The server and channel dialogs: their C++ (view models and rules), the header that makes
# them known to QML, their QML files and singletons, and the icons they add.
set(ORVELL_DIALOG_SOURCES)
set(ORVELL_DIALOG_QML_TYPES)
set(ORVELL_DIALOG_QML)
set(ORVELL_DIALOG_SINGLETONS)
set(ORVELL_DIALOG_ICONS)
