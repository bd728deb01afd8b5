# The member list and the profile card: their C++ (view models and rules), the header that
# makes them known to QML, their QML files and singletons, and the icons they add.
list(APPEND ORVELL_AREA_SOURCES
  members/member_rules.cpp members/member_rules.h
  members/server_members_model.cpp members/server_members_model.h
  members/profile_rules.cpp members/profile_rules.h
  members/profile_view.cpp members/profile_view.h)
list(APPEND ORVELL_AREA_QML_TYPES members/members_qml_types.h)
list(APPEND ORVELL_AREA_QML
  members/MemberList.qml
  members/MemberCaption.qml
  members/MemberListRow.qml
  members/ProfileCard.qml
  members/ProfilePopup.qml
  members/RoleChip.qml
  members/RoleEditorMenu.qml
  members/Profiles.qml)
list(APPEND ORVELL_AREA_SINGLETONS members/Profiles.qml)
# The crown and the chat icon are shared with the conversations' screens; each file is listed
# once, whichever area names it first.
foreach(members_icon crown add_circle chat)
  set(members_icon_path ${PROJECT_SOURCE_DIR}/assets/icons/${members_icon}.svg)
  if(NOT members_icon_path IN_LIST ORVELL_AREA_ICONS)
    list(APPEND ORVELL_AREA_ICONS ${members_icon_path})
  endif()
endforeach()
unset(members_icon_path)
