target_sources(orvell_core_api PRIVATE
  api/api_exception.cpp api/api_exception.h
  api/upload_cancel.h
  api/api_client.cpp api/api_client.h
  api/api_calls.cpp api/api_decode.h
  api/extension_apis.cpp api/extension_apis.h
)
