# Forwarding, server search and pinned messages, and the result card they share. Paths
# relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  lookup/lookup_rules.cpp lookup/lookup_rules.h
  lookup/lookup_calls.cpp lookup/lookup_calls.h
  lookup/forward_models.cpp lookup/forward_models.h
  lookup/forwarded_view.cpp lookup/forwarded_view.h
  lookup/result_lists.cpp lookup/result_lists.h)
list(APPEND ORVELL_AREA_QML_TYPES lookup/lookup_qml_types.h)
list(APPEND ORVELL_AREA_QML
  lookup/Lookup.qml
  lookup/LookupFlows.qml
  lookup/ForwardDialog.qml
  lookup/ForwardTargetRow.qml
  lookup/ForwardedView.qml
  lookup/SearchBox.qml
  lookup/SearchPanel.qml
  lookup/PinsPanel.qml
  lookup/ResultCard.qml)
list(APPEND ORVELL_AREA_SINGLETONS lookup/Lookup.qml)
