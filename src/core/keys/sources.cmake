target_sources(orvell_core PRIVATE
  keys/global_keys.cpp keys/global_keys.h
  keys/user32_global_keys.cpp keys/user32_global_keys.h
)
