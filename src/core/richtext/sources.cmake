target_sources(orvell_core_richtext PRIVATE
  richtext/markdown.cpp richtext/markdown.h
)
