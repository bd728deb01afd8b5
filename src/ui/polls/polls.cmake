# Polls: the card inside a message and the dialog that creates a poll. Paths relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  polls/poll_rules.cpp polls/poll_rules.h
  polls/poll_card_model.cpp polls/poll_card_model.h)
list(APPEND ORVELL_AREA_QML_TYPES polls/polls_qml_types.h)
list(APPEND ORVELL_AREA_QML
  polls/Polls.qml
  polls/PollFlows.qml
  polls/PollCard.qml
  polls/PollOptionRow.qml
  polls/CreatePollDialog.qml)
list(APPEND ORVELL_AREA_SINGLETONS polls/Polls.qml)
list(APPEND ORVELL_AREA_ICONS
  ${PROJECT_SOURCE_DIR}/assets/icons/radio_checked.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/radio_unchecked.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/trophy.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/checklist.svg)
