target_sources(orvell_core PRIVATE
  models/decode.cpp models/decode.h
  models/counts.h
  models/enums.cpp models/enums.h
  models/user.cpp models/user.h
  models/attachment.cpp models/attachment.h
  models/guild_items.cpp models/guild_items.h
  models/channel.cpp models/channel.h
  models/message.cpp models/message.h
  models/guild.cpp models/guild.h
  models/admin.cpp models/admin.h
)
