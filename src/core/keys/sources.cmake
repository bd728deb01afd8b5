target_sources(orvell_core PRIVATE
  keys/global_keys.cpp keys/global_keys.h
)
