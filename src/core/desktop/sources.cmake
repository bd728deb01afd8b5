target_sources(orvell_core_desktop PRIVATE
  desktop/desktop.cpp desktop/desktop.h
  desktop/desktop_ports.h
  desktop/desktop_services.cpp desktop/desktop_services.h
)
