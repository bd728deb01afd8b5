target_sources(orvell_core_realtime PRIVATE
  realtime/connectivity.cpp realtime/connectivity.h
  realtime/realtime.cpp realtime/realtime.h
  realtime/realtime_socket.cpp realtime/realtime_socket.h
  realtime/retry_timer.cpp realtime/retry_timer.h
)
