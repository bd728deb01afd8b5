target_sources(orvell_core PRIVATE
)
