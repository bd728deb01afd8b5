# The home side: conversation list, friends, a conversation's header and members, and the
# new-conversation and add-member dialogs. Paths relative to src/ui.
list(APPEND ORVELL_AREA_SOURCES
  social/social_rules.cpp social/social_rules.h
  social/social_lists.cpp social/social_lists.h)
list(APPEND ORVELL_AREA_QML_TYPES social/social_qml_types.h)
list(APPEND ORVELL_AREA_QML
  social/Social.qml
  social/SocialFlows.qml
  social/HomeSidebar.qml
  social/DMTile.qml
  social/FriendsView.qml
  social/FriendRow.qml
  social/RoundAction.qml
  social/DMHeader.qml
  social/DMMembers.qml
  social/ContactRow.qml
  social/NewConversationDialog.qml
  social/AddMemberDialog.qml)
list(APPEND ORVELL_AREA_SINGLETONS social/Social.qml)
list(APPEND ORVELL_AREA_ICONS
  ${PROJECT_SOURCE_DIR}/assets/icons/group.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/call.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/call_end.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/crown.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/chat.svg
  ${PROJECT_SOURCE_DIR}/assets/icons/person_remove.svg)
