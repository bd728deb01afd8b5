# The dialogs' rules (only where the view models are built).
if(TARGET orvell_viewmodels)
endif()
