target_sources(orvell_core_emoji PRIVATE
  emoji/emoji.cpp emoji/emoji.h
  emoji/emoji_data.cpp emoji/emoji_data.h
)
