target_sources(orvell_core PRIVATE
  desktop/desktop.cpp desktop/desktop.h
)
