target_sources(orvell_core_state PRIVATE
  state/app_state.cpp state/app_state.h
  state/app_state_actions.cpp
  state/app_state_events.cpp
  state/app_state_messages.cpp
  state/app_state_mirror.cpp
  state/app_state_resync.cpp
  state/app_state_session.cpp
  state/channel_messages.cpp state/channel_messages.h
  state/record_store.cpp state/record_store.h
  state/session_guard.h
  state/store_changes.h
)
