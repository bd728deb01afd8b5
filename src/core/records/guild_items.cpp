/*
 * Turns the JSON of a server's items into records and derives the forms other code needs from
 * them: a drawable colour, an emoji's message token, a playable attachment. Each decode fills a
 * local record through the field helpers and returns it last, so an exception on the way leaves
 * the caller with no half-filled record. The guildId key is handed to a field helper, but its
 * value is not kept.
 */
#include "records/guild_items.h"

#include "records/decode.h"

namespace orvell {

Role Role::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Role role;
    role.id = field::integer(o, "id");
    role.name = field::text(o, "name");
    role.color = field::optionalInteger<int>(o, "color");
    role.position = field::integer<int>(o, "position");
    role.permissions = field::integer(o, "permissions");
    role.hoist = field::flag(o, "hoist");
    role.selfAssignable = field::flag(o, "selfAssignable");
    field::requireNumber(o, "guildId");
    return role;
}

// No colour stays distinct from black: a stored 0 gives 0xFF000000, an unset colour gives nullopt.
std::optional<quint32> Role::displayColor() const
{
    if (!color)
        return std::nullopt;
    return 0xFF000000u | static_cast<quint32>(*color);
}

Category Category::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Category category;
    category.id = field::integer(o, "id");
    category.name = field::text(o, "name");
    category.position = field::integer<int>(o, "position");
    field::requireNumber(o, "guildId");
    return category;
}

GuildEmoji GuildEmoji::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    GuildEmoji emoji;
    emoji.id = field::integer(o, "id");
    emoji.name = field::text(o, "name");
    emoji.fileId = field::text(o, "fileId");
    emoji.animated = field::flag(o, "animated");
    field::requireNumber(o, "guildId");
    return emoji;
}

// customEmojiPattern() finds this text again provided the name is 2 to 32 ASCII letters, digits or
// underscores and fileId is 32 lower-case hex digits.
QString GuildEmoji::token() const
{
    return (animated ? QStringLiteral("<a:") : QStringLiteral("<:")) + name + QLatin1Char(':') +
           fileId + QLatin1Char('>');
}

const QRegularExpression &customEmojiPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("<(a?):([a-zA-Z0-9_]{2,32}):([0-9a-f]{32})>"));
    return pattern;
}

Sticker Sticker::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Sticker sticker;
    sticker.id = field::integer(o, "id");
    sticker.name = field::text(o, "name");
    sticker.fileId = field::text(o, "fileId");
    sticker.animated = field::flag(o, "animated");
    field::optionalNumber(o, "guildId");
    return sticker;
}

GuildSound GuildSound::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    GuildSound sound;
    sound.id = field::integer(o, "id");
    sound.name = field::text(o, "name");
    sound.emoji = field::optionalText(o, "emoji");
    sound.fileId = field::text(o, "fileId");
    sound.durationMs = field::integerOr<int>(o, "durationMs", 0);
    field::optionalNumber(o, "guildId");
    return sound;
}

// The file name and type are fixed. The sound's own name and durationMs are not carried over, and
// the other Attachment fields keep their defaults.
Attachment GuildSound::attachment() const
{
    Attachment a;
    a.id = fileId;
    a.filename = QStringLiteral("sound.m4a");
    a.contentType = QStringLiteral("audio/mp4");
    return a;
}

} // namespace orvell
