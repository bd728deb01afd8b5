#include "records/channel.h"

#include "records/decode.h"

namespace orvell {

Channel Channel::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Channel c;
    c.id = field::integer(o, "id");
    c.guildId = field::integerOr<qint64>(o, "guildId", 0);
    c.name = field::textOr(o, "name");
    c.kind = parseChannelKind(o.value(QLatin1String("kind")));
    c.position = field::integerOr<int>(o, "position", 0);
    c.categoryId = field::optionalInteger(o, "categoryId");
    c.lastMessageId = field::optionalInteger(o, "lastMessageId");
    c.lastReadId = field::optionalInteger(o, "lastReadId");
    c.mentionCount = field::count(o, "mentionCount");
    c.muted = field::flag(o, "muted");
    c.slowmodeSeconds = field::integerOr<int>(o, "slowmodeSeconds", 0);
    c.parentId = field::optionalInteger(o, "parentId");
    c.starterMessageId = field::optionalInteger(o, "starterMessageId");
    c.creatorId = field::optionalInteger(o, "creatorId");
    c.messageCount = field::integerOr<int>(o, "messageCount", 0);
    c.lastActivityAt = field::optionalTime(o, "lastActivityAt");
    return c;
}

Channel Channel::decodeConversation(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Channel c;
    c.id = field::integer(o, "id");
    c.name = field::textOr(o, "name");
    c.kind = parseChannelKind(o.value(QLatin1String("kind")));
    c.lastMessageId = field::optionalInteger(o, "lastMessageId");
    c.lastReadId = field::optionalInteger(o, "lastReadId");
    c.muted = field::flag(o, "muted");
    c.dmMembers = field::requiredRecords<Member>(o, "members");
    c.unreadCount = field::count(o, "unreadCount");
    c.ownerId = field::optionalInteger(o, "ownerId");
    for (const VoiceState &state : field::records<VoiceState>(o, "voiceStates"))
        c.voiceStates[state.userId] = state;
    return c;
}

bool Channel::hasMessages() const
{
    return kind != ChannelKind::voice;
}

bool Channel::hasUnread() const
{
    return hasMessages() && lastMessageId && lastReadId.value_or(0) < *lastMessageId;
}

bool Channel::isChat() const
{
    return kind == ChannelKind::text || kind == ChannelKind::thread;
}

bool Channel::isDM() const
{
    return kind == ChannelKind::dm || kind == ChannelKind::group;
}

QList<Member> Channel::others(qint64 ownUserId) const
{
    QList<Member> result;
    for (const Member &member : dmMembers) {
        if (member.user.id != ownUserId)
            result.append(member);
    }
    return result;
}

QString Channel::dmTitle(qint64 ownUserId) const
{
    if (kind == ChannelKind::group && !name.isEmpty())
        return name;
    QStringList names;
    for (const Member &member : dmMembers) {
        if (member.user.id != ownUserId)
            names.append(member.user.displayName);
    }
    return names.isEmpty() ? QStringLiteral("Только вы") : names.join(QStringLiteral(", "));
}

void Channel::applyThread(const Channel &other)
{
    name = other.name;
    slowmodeSeconds = other.slowmodeSeconds;
    messageCount = other.messageCount;
    lastActivityAt = other.lastActivityAt;
    if (!other.lastMessageId)
        lastMessageId.reset();
    else if (*other.lastMessageId > lastMessageId.value_or(0))
        lastMessageId = other.lastMessageId;
}

} // namespace orvell
