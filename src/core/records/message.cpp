/*
 * Builds message records from JSON and answers small questions about them. Message::decode is the
 * root: it has the nested parts, such as author, reply, poll and thread, decoded through field
 * helpers that are told which record type to build. No decode here catches exceptions, so a throw
 * from a nested part abandons the whole message. The remaining methods read the decoded fields and
 * change nothing.
 */
#include "records/message.h"

#include "records/decode.h"

#include <QSet>
#include <algorithm>

namespace orvell {

Reaction Reaction::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Reaction reaction;
    reaction.emoji = field::text(o, "emoji");
    reaction.userIds = field::requiredIntegers(o, "userIds");
    return reaction;
}

PollOption PollOption::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    PollOption option;
    option.id = field::integer(o, "id");
    option.text = field::text(o, "text");
    option.userIds = field::integers(o, "userIds");
    return option;
}

Poll Poll::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Poll poll;
    poll.question = field::text(o, "question");
    poll.options = field::records<PollOption>(o, "options");
    poll.multi = field::flag(o, "multi");
    poll.closed = field::flag(o, "closed");
    return poll;
}

// A user who chose several options must count once, so the ids go through a set: options with
// voters {1, 2} and {2, 3} give 3, where adding the list sizes would give 4.
int Poll::voters() const
{
    QSet<qint64> users;
    for (const PollOption &option : options) {
        for (qint64 id : option.userIds)
            users.insert(id);
    }
    return static_cast<int>(users.size());
}

// Empty when no option lists the user. Several ids can come back whatever `multi` says, as it is
// not consulted.
QList<qint64> Poll::votesOf(qint64 userId) const
{
    QList<qint64> result;
    for (const PollOption &option : options) {
        if (option.userIds.contains(userId))
            result.append(option.id);
    }
    return result;
}

ReplyPreview ReplyPreview::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    ReplyPreview reply;
    reply.id = field::integer(o, "id");
    reply.author = field::record<User>(o, "author");
    reply.content = field::text(o, "content");
    return reply;
}

Forwarded Forwarded::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Forwarded forwarded;
    forwarded.messageId = field::integer(o, "messageId");
    forwarded.channelId = field::integer(o, "channelId");
    forwarded.channelName = field::optionalText(o, "channelName");
    forwarded.author = field::record<User>(o, "author");
    forwarded.content = field::textOr(o, "content");
    forwarded.createdAt = field::time(o, "createdAt");
    forwarded.sticker = field::optionalRecord<Sticker>(o, "sticker");
    field::optionalNumber(o, "guildId");
    return forwarded;
}

Message Message::decode(const QJsonValue &json)
{
    const QJsonObject o = field::object(json);
    Message m;
    m.id = field::integer(o, "id");
    m.channelId = field::integer(o, "channelId");
    m.author = field::record<User>(o, "author");
    m.content = field::text(o, "content");
    m.createdAt = field::time(o, "createdAt");
    m.editedAt = field::optionalTime(o, "editedAt");
    m.pinnedAt = field::optionalTime(o, "pinnedAt");
    m.sticker = field::optionalRecord<Sticker>(o, "sticker");
    m.replyTo = field::optionalRecord<ReplyPreview>(o, "replyTo");
    m.attachments = field::records<Attachment>(o, "attachments");
    m.reactions = field::records<Reaction>(o, "reactions");
    m.embeds = field::records<Embed>(o, "embeds");
    m.mentions = field::integers(o, "mentions");
    m.poll = field::optionalRecord<Poll>(o, "poll");
    m.forwarded = field::optionalRecord<Forwarded>(o, "forwarded");
    // The decoded channel is moved into a new shared object, separate from any Channel a Guild
    // already holds for the same id. With no thread decoded, m.thread stays null.
    if (auto thread = field::optionalRecord<Channel>(o, "thread"))
        m.thread = std::make_shared<Channel>(std::move(*thread));
    return m;
}

// Goes by the decoded id list, not by mention tokens in `content`.
bool Message::mentionsUser(qint64 userId) const
{
    return mentions.contains(userId);
}

QString Message::attachmentLabel() const
{
    // The first match wins, so the order of the tests ranks the labels: a voice message sent with
    // a picture is labelled as voice, because the general attachment label comes last. `content`
    // is not looked at, and a message with just a sticker yields the empty string.
    if (poll)
        return QStringLiteral("📊 Опрос: ") + poll->question;
    if (forwarded)
        return QStringLiteral("↪ Пересланное сообщение");
    const auto any = [this](bool (Attachment::*test)() const) {
        return std::any_of(attachments.begin(), attachments.end(),
                           [test](const Attachment &a) { return (a.*test)(); });
    };
    if (any(&Attachment::isVideoNote))
        return QStringLiteral("📹 Видеосообщение");
    if (any(&Attachment::isVoice))
        return QStringLiteral("🎤 Голосовое сообщение");
    if (!attachments.isEmpty())
        return QStringLiteral("📎 Вложение");
    return QString();
}

} // namespace orvell
