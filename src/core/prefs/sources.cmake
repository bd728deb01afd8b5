target_sources(orvell_core_prefs PRIVATE
  prefs/keychain_secret_store.cpp prefs/keychain_secret_store.h
  prefs/prefs.cpp prefs/prefs.h
  prefs/prefs_store.cpp prefs/prefs_store.h
  prefs/profile_lock.cpp prefs/profile_lock.h
  prefs/secret_store.cpp prefs/secret_store.h
)
target_link_libraries(orvell_core_prefs PUBLIC Qt6Keychain::Qt6Keychain)
