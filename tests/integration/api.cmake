orvell_test(tst_api_client SOURCES tst_api_client.cpp
  LIBS orvell_core orvell_devserver Qt6::Network)
orvell_test(tst_api_catalogue SOURCES tst_api_catalogue.cpp
  LIBS orvell_core orvell_devserver Qt6::Network)
orvell_test(tst_api_transfers SOURCES tst_api_transfers.cpp redirect_fixture.h api_fixture.h
  LIBS orvell_core orvell_devserver Qt6::Network)
# The view models exist only where the QML module is built (not in the sanitizer build).
if(TARGET orvell_viewmodels)
  orvell_test(tst_auth_image SOURCES tst_auth_image.cpp redirect_fixture.h
    LIBS orvell_viewmodels orvell_devserver Qt6::Network)
endif()
