target_sources(orvell_core_keys PRIVATE
  keys/global_keys.cpp keys/global_keys.h
)
