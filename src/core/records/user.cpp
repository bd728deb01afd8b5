/*
 * Decodes people and their presence or call state from JSON, and derives a colour and initials
 * from a user. Member and Friend both contain a User but find it in different places: a member's
 * own object carries the user keys, while a friend's object has them nested under "user".
 */
#include "records/user.h"

#include "records/decode.h"

namespace orvell {

User User::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    User user;
    user.id = field::integer(o, "id");
    user.username = field::text(o, "username");
    user.displayName = field::text(o, "displayName");
    user.avatarColor = field::integer<int>(o, "avatarColor");
    user.avatarId = field::optionalText(o, "avatarId");
    user.customStatus = field::optionalText(o, "customStatus");
    return user;
}

// avatarColor holds no alpha, so full opacity is added: 0x3366CC becomes 0xFF3366CC.
quint32 User::color() const
{
    return 0xFF000000u | static_cast<quint32>(avatarColor);
}

QString User::initials() const
{
    // simplified() trims the ends and turns each run of whitespace into one space, so tabs and
    // line breaks separate words too. Words after the second are ignored: "anna maria lee" gives
    // "AM".
    const QStringList words = displayName.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    // The first character of a word may be a surrogate pair (an emoji, a rare letter).
    const auto first = [](const QString &word) {
        const qsizetype length = word.size() > 1 && word.at(0).isHighSurrogate() ? 2 : 1;
        return word.left(length).toUpper();
    };
    if (words.size() == 1)
        return first(words.at(0));
    return first(words.at(0)) + first(words.at(1));
}

Member Member::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Member member;
    // The user keys lie beside presence and roleIds, hence the whole object goes to User::decode.
    member.user = User::decode(o);
    member.presence = parsePresence(o.value(QLatin1String("presence")), field::flag(o, "online"));
    member.roleIds = field::integers(o, "roleIds");
    return member;
}

Friend Friend::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Friend result;
    result.user = field::record<User>(o, "user");
    result.status = field::text(o, "status");
    result.presence = parsePresence(o.value(QLatin1String("presence")));
    return result;
}

VoiceState VoiceState::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    VoiceState state;
    state.userId = field::integer(o, "userId");
    state.guildId = field::integer(o, "guildId");
    state.channelId = field::integer(o, "channelId");
    state.muted = field::flag(o, "muted");
    state.deafened = field::flag(o, "deafened");
    return state;
}

} // namespace orvell
