target_sources(orvell_core_records PRIVATE
  records/decode.cpp records/decode.h
  records/counts.h
  records/enums.cpp records/enums.h
  records/user.cpp records/user.h
  records/attachment.cpp records/attachment.h
  records/guild_items.cpp records/guild_items.h
  records/channel.cpp records/channel.h
  records/message.cpp records/message.h
  records/guild.cpp records/guild.h
  records/admin.cpp records/admin.h
)
