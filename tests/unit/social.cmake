# This area's unit tests (only where the view models are built).
if(TARGET orvell_viewmodels)
endif()
