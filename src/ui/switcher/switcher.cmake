# The quick switcher, the shortcuts help and the application's keyboard shortcuts: their C++
# (rules and lists), the header that makes them known to QML, their QML files and singleton,
# and the icon they add.
list(APPEND ORVELL_AREA_SOURCES
  switcher/switcher_rules.cpp switcher/switcher_rules.h
  switcher/switcher_model.cpp switcher/switcher_model.h)
list(APPEND ORVELL_AREA_QML_TYPES switcher/switcher_qml_types.h)
list(APPEND ORVELL_AREA_QML
  switcher/Switcher.qml
  switcher/SwitcherFlows.qml
  switcher/QuickSwitcher.qml
  switcher/SwitcherRow.qml
  switcher/ShortcutsHelp.qml
  switcher/KeyCap.qml
  switcher/AppShortcuts.qml)
list(APPEND ORVELL_AREA_SINGLETONS switcher/Switcher.qml)
list(APPEND ORVELL_AREA_ICONS ${PROJECT_SOURCE_DIR}/assets/icons/server.svg)
