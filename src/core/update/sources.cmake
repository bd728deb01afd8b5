target_sources(orvell_core_update PRIVATE
  update/update_rules.cpp update/update_rules.h
  update/updater.cpp update/updater.h
  update/update_launcher.cpp
)
