/*
 * Turns actions on friends, servers, threads, emoji and moderation into REST requests. Each method
 * fills a path, builds a JSON body or query where one is needed, and awaits exactly one
 * m_api->send(). The answer is then decoded into a record, handed on as JSON, or dropped when the
 * method returns void. Nothing is stored between calls, so callers have to apply the results
 * themselves. An exception from send() skips the decoding and reaches whoever awaits the task.
 */
#include "api/extension_apis.h"

#include "api/api_decode.h"

namespace orvell {

namespace {

// Patterns must be Latin-1 and carry a %1 marker. Only numbers are filled in, so no
// percent-encoding is needed; text arguments travel in the body or the query instead.
QString path(const char *pattern, qint64 id)
{
    return QString::fromLatin1(pattern).arg(id);
}

// The ids are filled in marker order: "/api/dms/%1/members/%2" with 7 and 42 gives
// "/api/dms/7/members/42". Both are qint64, so the compiler won't notice swapped arguments.
QString path(const char *pattern, qint64 first, qint64 second)
{
    return QString::fromLatin1(pattern).arg(first).arg(second);
}

} // namespace

// SocialApi

QCoro::Task<User> SocialApi::setStatus(std::optional<QString> status,
                                       std::optional<QString> customStatus, bool clearCustom)
{
    // Keys are added only for what the caller wants changed. A given customStatus wins over
    // clearCustom; clearCustom alone sends an explicit null, which is different from leaving the
    // key out.
    QJsonObject body;
    if (status)
        body.insert("status", *status);
    if (customStatus)
        body.insert("customStatus", *customStatus);
    else if (clearCustom)
        body.insert("customStatus", QJsonValue::Null);
    co_return User::decode(co_await m_api->send("PATCH", QStringLiteral("/api/me"), body));
}

QCoro::Task<std::optional<QString>> SocialApi::changePassword(QString current, QString replacement)
{
    const QJsonObject payload1{{"currentPassword", current}, {"newPassword", replacement}};
    const QJsonValue answer =
        co_await m_api->send("POST", QStringLiteral("/api/me/password"), payload1);
    // The new token is only returned, not stored: the caller has to pass it to
    // ApiClient::setToken(). An empty or non-JSON answer becomes an empty object here, so it
    // yields nullopt rather than an error.
    const QJsonValue token = answer.toObject().value(QLatin1String("token"));
    co_return token.isString() ? std::optional<QString>(token.toString()) : std::nullopt;
}

QCoro::Task<QJsonObject> SocialApi::profile(qint64 userId)
{
    co_return field::object(co_await m_api->send("GET", path("/api/users/%1", userId)));
}

QCoro::Task<void> SocialApi::createChannelIn(qint64 guildId, QString name, ChannelKind kind,
                                             std::optional<qint64> categoryId)
{
    // The kind travels as its name, not as a number. Without a category the key is left out,
    // whereas updateLayout() writes null. The answer is dropped, so the caller doesn't get the new
    // channel from this call.
    QJsonObject body{{"name", name}, {"kind", channelKindName(kind)}};
    if (categoryId)
        body.insert("categoryId", *categoryId);
    co_await m_api->send("POST", path("/api/guilds/%1/channels", guildId), body);
}

QCoro::Task<void> SocialApi::createCategory(qint64 guildId, QString name)
{
    const QJsonObject payload2{{"name", name}};
    co_await m_api->send("POST", path("/api/guilds/%1/categories", guildId), payload2);
}

QCoro::Task<void> SocialApi::renameCategory(qint64 categoryId, QString name)
{
    const QJsonObject payload3{{"name", name}};
    co_await m_api->send("PATCH", path("/api/categories/%1", categoryId), payload3);
}

QCoro::Task<void> SocialApi::deleteCategory(qint64 categoryId)
{
    co_await m_api->send("DELETE", path("/api/categories/%1", categoryId));
}

QCoro::Task<void> SocialApi::updateLayout(qint64 guildId, std::optional<QList<qint64>> categories,
                                          std::optional<QList<LayoutChannel>> channels)
{
    // A missing list and an empty one differ: nullopt leaves the key out, while an empty list is
    // sent as [].
    QJsonObject body;
    if (categories)
        body.insert("categories", idArray(*categories));
    if (channels) {
        QJsonArray list;
        for (const LayoutChannel &channel : *channels) {
            // "categoryId" is written for every channel, as null when it has none, so moving a
            // channel out of its category is stated outright. Channel 5 at position 2 without a
            // category becomes {"id":5,"categoryId":null,"position":2}.
            list.append(
                QJsonObject{{"id", channel.id},
                            {"categoryId", channel.categoryId ? QJsonValue(*channel.categoryId)
                                                              : QJsonValue(QJsonValue::Null)},
                            {"position", channel.position}});
        }
        body.insert("channels", list);
    }
    co_await m_api->send("PUT", path("/api/guilds/%1/layout", guildId), body);
}

QCoro::Task<SearchPage> SocialApi::search(qint64 guildId, QString query, int offset)
{
    // The search text goes in as a query item and never through path(), whose patterns take
    // numbers only.
    const QueryItems items{{QStringLiteral("q"), query},
                           {QStringLiteral("offset"), QString::number(offset)}};
    const QJsonValue answer =
        co_await m_api->send("GET", path("/api/guilds/%1/search", guildId), std::nullopt, items);
    const QJsonObject object = field::object(answer);
    // "total" is returned next to the messages of this page, so a caller can compare it with the
    // offset to decide whether to ask for more.
    co_return SearchPage{field::integer<int>(object, "total"),
                         field::requiredRecords<Message>(object, "messages")};
}

QCoro::Task<QList<Message>> SocialApi::pins(qint64 channelId)
{
    // decodeList() throws a DecodeError if the answer isn't a list. One bad element fails the
    // whole call, with its index in the error: "[2]" for the third.
    co_return decodeList<Message>(
        co_await m_api->send("GET", path("/api/channels/%1/pins", channelId)));
}

QCoro::Task<void> SocialApi::pin(qint64 messageId, bool pinned)
{
    // Pinning and unpinning share one path and differ only in the method.
    const QByteArray method = pinned ? "PUT" : "DELETE";
    co_await m_api->send(method, path("/api/messages/%1/pin", messageId));
}

QCoro::Task<Channel> SocialApi::openDM(QList<qint64> userIds)
{
    // The ids are sent in the order given, without removing duplicates or checking for an empty
    // list. The answer goes through decodeConversation(), not the Channel::decode() used for
    // threads.
    const QJsonObject payload4{{"userIds", idArray(userIds)}};
    co_return Channel::decodeConversation(
        co_await m_api->send("POST", QStringLiteral("/api/dms"), payload4));
}

QCoro::Task<void> SocialApi::addGroupMember(qint64 dmId, qint64 userId)
{
    co_await m_api->send("PUT", path("/api/dms/%1/members/%2", dmId, userId));
}

QCoro::Task<void> SocialApi::leaveGroup(qint64 dmId)
{
    // The literal "me" stands where addGroupMember() puts a user id, so no id of one's own is
    // needed.
    co_await m_api->send("DELETE", path("/api/dms/%1/members/me", dmId));
}

QCoro::Task<void> SocialApi::renameGroup(qint64 dmId, QString name)
{
    const QJsonObject payload5{{"name", name}};
    co_await m_api->send("PATCH", path("/api/dms/%1", dmId), payload5);
}

QCoro::Task<void> SocialApi::addFriend(std::optional<QString> username,
                                       std::optional<qint64> userId)
{
    // Either argument or both may be given; with neither, the body is an empty object.
    QJsonObject body;
    if (username)
        body.insert("username", *username);
    if (userId)
        body.insert("userId", *userId);
    co_await m_api->send("POST", QStringLiteral("/api/friends"), body);
}

QCoro::Task<void> SocialApi::acceptFriend(qint64 userId)
{
    // Accepting and removing use the same path; PUT accepts and DELETE removes.
    co_await m_api->send("PUT", path("/api/friends/%1", userId));
}

QCoro::Task<void> SocialApi::removeFriend(qint64 userId)
{
    co_await m_api->send("DELETE", path("/api/friends/%1", userId));
}

QCoro::Task<Role> SocialApi::createRole(qint64 guildId, QJsonObject fields)
{
    // The fields are passed on unchanged, so their keys must already be the ones the service
    // expects. Unlike updateRole(), this call decodes the answer, which gives the caller the new
    // role.
    co_return Role::decode(
        co_await m_api->send("POST", path("/api/guilds/%1/roles", guildId), fields));
}

QCoro::Task<void> SocialApi::updateRole(qint64 roleId, QJsonObject fields)
{
    co_await m_api->send("PATCH", path("/api/roles/%1", roleId), fields);
}

QCoro::Task<void> SocialApi::deleteRole(qint64 roleId)
{
    co_await m_api->send("DELETE", path("/api/roles/%1", roleId));
}

QCoro::Task<void> SocialApi::setMemberRole(qint64 roleId, qint64 userId, bool has)
{
    // True grants the role and false takes it away: role 3 for user 8 is PUT or DELETE on
    // /api/roles/3/members/8.
    const QByteArray method = has ? "PUT" : "DELETE";
    co_await m_api->send(method, path("/api/roles/%1/members/%2", roleId, userId));
}

QCoro::Task<void> SocialApi::kick(qint64 guildId, qint64 userId)
{
    co_await m_api->send("POST", path("/api/guilds/%1/members/%2/kick", guildId, userId));
}

QCoro::Task<void> SocialApi::ban(qint64 guildId, qint64 userId)
{
    const QJsonObject payload6{{"reason", QString()}};
    co_await m_api->send("PUT", path("/api/guilds/%1/bans/%2", guildId, userId), payload6);
}

QCoro::Task<void> SocialApi::unban(qint64 guildId, qint64 userId)
{
    co_await m_api->send("DELETE", path("/api/guilds/%1/bans/%2", guildId, userId));
}

QCoro::Task<QList<BanEntry>> SocialApi::bans(qint64 guildId)
{
    const QJsonValue answer = co_await m_api->send("GET", path("/api/guilds/%1/bans", guildId));
    // BanEntry is put together here from two fields. Errors thrown inside the lambda still get the
    // element's index from decodeList().
    co_return decodeList<BanEntry>(answer, [](const QJsonValue &value) {
        const QJsonObject object = field::object(value);
        return BanEntry{field::record<User>(object, "user"), field::optionalText(object, "reason")};
    });
}

// ThreadsApi

QCoro::Task<Channel> ThreadsApi::createThread(qint64 channelId, QString name,
                                              std::optional<qint64> messageId)
{
    // A thread is returned as a Channel. Without a messageId the key is left out, and the thread
    // isn't tied to a message by this request.
    QJsonObject body{{"name", name}};
    if (messageId)
        body.insert("messageId", *messageId);
    co_return Channel::decode(
        co_await m_api->send("POST", path("/api/channels/%1/threads", channelId), body));
}

QCoro::Task<Channel> ThreadsApi::renameThread(qint64 threadId, QString name)
{
    const QJsonObject payload7{{"name", name}};
    // Threads are renamed through the channel path, with the thread's id as the channel id.
    co_return Channel::decode(
        co_await m_api->send("PATCH", path("/api/channels/%1", threadId), payload7));
}

QCoro::Task<Message> ThreadsApi::sendPoll(qint64 channelId, QString question, QStringList options,
                                          bool multi)
{
    // The poll is an object nested under "poll" and is posted to the same messages path as
    // sendSticker(): {"poll":{"question":"Q","options":["A","B"],"multi":false}}. The options keep
    // their order.
    const QJsonObject poll{
        {"question", question}, {"options", QJsonArray::fromStringList(options)}, {"multi", multi}};
    const QJsonObject payload8{{"poll", poll}};
    co_return Message::decode(
        co_await m_api->send("POST", path("/api/channels/%1/messages", channelId), payload8));
}

QCoro::Task<Message> ThreadsApi::votePoll(qint64 messageId, QList<qint64> optionIds)
{
    // The whole choice goes out as one list, even for a single option; an empty choice is sent as
    // [].
    const QJsonObject payload9{{"optionIds", idArray(optionIds)}};
    co_return Message::decode(
        co_await m_api->send("PUT", path("/api/messages/%1/poll", messageId), payload9));
}

QCoro::Task<Message> ThreadsApi::closePoll(qint64 messageId)
{
    co_return Message::decode(
        co_await m_api->send("POST", path("/api/messages/%1/poll/close", messageId)));
}

QCoro::Task<Message> ThreadsApi::forwardMessage(qint64 messageId, qint64 channelId, QString content)
{
    // The message to forward is named in the path and the target channel in the body. Empty
    // content is left out instead of being sent as empty text.
    QJsonObject body{{"channelId", channelId}};
    if (!content.isEmpty())
        body.insert("content", content);
    co_return Message::decode(
        co_await m_api->send("POST", path("/api/messages/%1/forward", messageId), body));
}

// EmojiApi

QCoro::Task<void> EmojiApi::createEmoji(qint64 guildId, QString name, QString fileId)
{
    // Only the file's id travels here, not its bytes, so the image has to be uploaded first. The
    // same holds for createSticker() and createSound().
    const QJsonObject payload10{{"name", name}, {"fileId", fileId}};
    co_await m_api->send("POST", path("/api/guilds/%1/emojis", guildId), payload10);
}

QCoro::Task<void> EmojiApi::renameEmoji(qint64 emojiId, QString name)
{
    const QJsonObject payload11{{"name", name}};
    co_await m_api->send("PATCH", path("/api/emojis/%1", emojiId), payload11);
}

QCoro::Task<void> EmojiApi::deleteEmoji(qint64 emojiId)
{
    co_await m_api->send("DELETE", path("/api/emojis/%1", emojiId));
}

QCoro::Task<void> EmojiApi::createSticker(qint64 guildId, QString name, QString fileId)
{
    const QJsonObject payload12{{"name", name}, {"fileId", fileId}};
    co_await m_api->send("POST", path("/api/guilds/%1/stickers", guildId), payload12);
}

QCoro::Task<void> EmojiApi::deleteSticker(qint64 stickerId)
{
    co_await m_api->send("DELETE", path("/api/stickers/%1", stickerId));
}

QCoro::Task<Message> EmojiApi::sendSticker(qint64 channelId, qint64 stickerId,
                                           std::optional<qint64> replyToId)
{
    // The sticker is sent as a message of its own, and the decoded answer is that message.
    // "replyToId" appears only for a reply.
    QJsonObject body{{"stickerId", stickerId}};
    if (replyToId)
        body.insert("replyToId", *replyToId);
    co_return Message::decode(
        co_await m_api->send("POST", path("/api/channels/%1/messages", channelId), body));
}

// ModerationApi

QCoro::Task<void> ModerationApi::ackGuild(qint64 guildId)
{
    // No message id is sent, unlike ApiClient::ack(), which takes a channel and a message.
    co_await m_api->send("POST", path("/api/guilds/%1/ack", guildId));
}

QCoro::Task<void> ModerationApi::setSlowmode(qint64 channelId, int seconds)
{
    // The number is sent as given, without a range check; 0 is sent too, not left out. The path is
    // the one renameThread() uses, with another key.
    const QJsonObject payload13{{"slowmodeSeconds", seconds}};
    co_await m_api->send("PATCH", path("/api/channels/%1", channelId), payload13);
}

QCoro::Task<QList<AuditEntry>> ModerationApi::audit(qint64 guildId, QString action,
                                                    std::optional<qint64> before)
{
    // Both filters are optional, and an empty action means no action filter. With before = 900 and
    // no action the query is just before=900; with neither, nullopt is passed instead of an empty
    // list.
    QueryItems query;
    if (before)
        query.append({QStringLiteral("before"), QString::number(*before)});
    if (!action.isEmpty())
        query.append({QStringLiteral("action"), action});
    // Built outside the co_await: g++ 12 destroys a ?: temporary inside one twice.
    const std::optional<QueryItems> queryOrNone =
        query.isEmpty() ? std::nullopt : std::optional<QueryItems>(query);
    const QJsonValue answer = co_await m_api->send("GET", path("/api/guilds/%1/audit", guildId),
                                                   std::nullopt, queryOrNone);
    co_return decodeList<AuditEntry>(answer);
}

QCoro::Task<QList<MessageEdit>> ModerationApi::edits(qint64 messageId)
{
    const QJsonValue answer =
        co_await m_api->send("GET", path("/api/messages/%1/edits", messageId));
    co_return decodeList<MessageEdit>(answer, [](const QJsonValue &value) {
        const QJsonObject object = field::object(value);
        return MessageEdit{field::text(object, "content"), field::time(object, "createdAt")};
    });
}

QCoro::Task<void> ModerationApi::createSound(qint64 guildId, QString name,
                                             std::optional<QString> emoji, QString fileId)
{
    QJsonObject body{{"name", name}, {"fileId", fileId}};
    // Only nullopt leaves the emoji out; an empty string would still be sent.
    if (emoji)
        body.insert("emoji", *emoji);
    co_await m_api->send("POST", path("/api/guilds/%1/sounds", guildId), body);
}

QCoro::Task<void> ModerationApi::deleteSound(qint64 soundId)
{
    co_await m_api->send("DELETE", path("/api/sounds/%1", soundId));
}

QCoro::Task<void> ModerationApi::playSound(qint64 soundId)
{
    // Only the sound's id is sent: the request names no channel or server in which to play it.
    co_await m_api->send("POST", path("/api/sounds/%1/play", soundId));
}

} // namespace orvell
