# Threads: the header's threads button and popover, the chip under a message, the intro of a
# thread and the create, rename and delete flows. Paths relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  threads/thread_rules.cpp threads/thread_rules.h
  threads/thread_views.cpp threads/thread_views.h)
list(APPEND ORVELL_AREA_QML_TYPES threads/threads_qml_types.h)
list(APPEND ORVELL_AREA_QML
  threads/Threads.qml
  threads/ThreadFlows.qml
  threads/ThreadsButton.qml
  threads/ThreadsPopover.qml
  threads/ThreadChip.qml
  threads/ThreadIntro.qml)
list(APPEND ORVELL_AREA_SINGLETONS threads/Threads.qml)
