# The view models exist only where the QML module is built (not in the sanitizer build).
if(TARGET orvell_viewmodels)
  orvell_test(tst_home_layout SOURCES tst_home_layout.cpp LIBS orvell_viewmodels)
  orvell_test(tst_auth_screen_state SOURCES tst_auth_screen_state.cpp LIBS orvell_viewmodels)
  orvell_test(tst_home_lists SOURCES tst_home_lists.cpp LIBS orvell_viewmodels)
  orvell_test(tst_message_list_model SOURCES tst_message_list_model.cpp LIBS orvell_viewmodels)
  orvell_test(tst_chat_format SOURCES tst_chat_format.cpp LIBS orvell_viewmodels)
  orvell_test(tst_message_tile_rules SOURCES tst_message_tile_rules.cpp LIBS orvell_viewmodels)
  orvell_test(tst_composer_rules SOURCES tst_composer_rules.cpp LIBS orvell_viewmodels)
  orvell_test(tst_attachment_queue SOURCES tst_attachment_queue.cpp
    LIBS orvell_viewmodels orvell_devserver)
endif()
