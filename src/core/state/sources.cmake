target_sources(orvell_core PRIVATE
  detach.cpp detach.h
  state/app_state.cpp state/app_state.h
  state/app_state_session.cpp
)
