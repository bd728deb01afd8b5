target_sources(orvell_core_state PRIVATE
  state/action_group.h
  state/alert_policy.cpp state/alert_policy.h
  state/app_state.cpp state/app_state.h
  state/app_state_queries.cpp
  state/app_state_messages.cpp
  state/app_state_mirror.cpp
  state/app_state_resync.cpp
  state/app_state_session.cpp
  state/channel_actions.cpp state/channel_actions.h
  state/channel_messages.cpp state/channel_messages.h
  state/event_dispatcher.cpp state/event_dispatcher.h
  state/guild_actions.cpp state/guild_actions.h
  state/histories.cpp state/histories.h
  state/navigation.cpp state/navigation.h
  state/people_actions.cpp state/people_actions.h
  state/record_store.cpp state/record_store.h
  state/session_flow.cpp state/session_flow.h
  state/session_guard.h
  state/store_changes.h
)
