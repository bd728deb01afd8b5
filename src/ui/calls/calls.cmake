# Filled by this area's work. Paths relative to src/ui.
