orvell_test(tst_app_session SOURCES tst_app_session.cpp
  LIBS orvell_core orvell_devserver Qt6::Network)
orvell_test(tst_app_events SOURCES tst_app_events.cpp mirror_fixture.h
  LIBS orvell_core orvell_devserver Qt6::Network)
orvell_test(tst_app_resync SOURCES tst_app_resync.cpp mirror_fixture.h
  LIBS orvell_core orvell_devserver Qt6::Network)
orvell_test(tst_app_messages SOURCES tst_app_messages.cpp mirror_fixture.h
  LIBS orvell_core orvell_devserver Qt6::Network)
orvell_test(tst_app_actions SOURCES tst_app_actions.cpp mirror_fixture.h
  LIBS orvell_core orvell_devserver Qt6::Network Qt6::Gui)
orvell_test(tst_voice_controller SOURCES tst_voice_controller.cpp mirror_fixture.h
  LIBS orvell_core orvell_devserver orvell_media Qt6::Network)
orvell_test(tst_app_openings SOURCES tst_app_openings.cpp mirror_fixture.h
  LIBS orvell_core orvell_devserver Qt6::Network)
# The conversation pane's view model needs the views' library, which the sanitizer build
# leaves out.
if(TARGET orvell_viewmodels)
  orvell_test(tst_chat_pane SOURCES tst_chat_pane.cpp mirror_fixture.h
    LIBS orvell_viewmodels orvell_devserver Qt6::Network)
  orvell_test(tst_composer SOURCES tst_composer.cpp mirror_fixture.h
    LIBS orvell_viewmodels orvell_devserver Qt6::Network)
endif()
# The voice session with the real engine, against the local service and its media server.
if(TARGET orvell_media_rtc AND TARGET orvell_devserver_sfu)
  orvell_test(tst_voice_real SOURCES tst_voice_real.cpp mirror_fixture.h
    LIBS orvell_core orvell_devserver orvell_devserver_sfu orvell_media_rtc Qt6::Network)
endif()
