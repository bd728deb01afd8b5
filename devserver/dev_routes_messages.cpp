/*
 * Registers the HTTP routes for messages, reactions, pins, read positions, polls, threads,
 * forwards, guild search and voice tokens on the development server. A handler looks its channel,
 * message or guild up in the shared Store, answers 404 if the caller may not see it, and checks
 * the request by throwing HttpError. Only then does it change the Store, and where other clients
 * need to know, it pushes a JSON event to the channel before replying. New and forwarded messages
 * go through the same slowmode check and the same publish step. Paging, slowmode and read
 * positions rely on messages lying in the order they were posted, with ascending ids.
 */
#include "dev_media.h"
#include "dev_server.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <chrono>

#ifdef ORVELL_DEVSERVER_ROOM_TOKENS
#include "livekit/access_token.h"
#endif

namespace devserver {

namespace {

// Both the default page length and the largest one a client may ask for.
constexpr int kPageSize = 50;
constexpr int kSearchPageSize = 25;
// Counted in UTF-16 units, as QString::size() does. The error text spells the number out, as do
// those for attachments, poll options and thread names, so limit and text have to change together.
constexpr int kMaxContent = 4000;
constexpr int kMaxAttachments = 10;
constexpr int kMaxPollOptions = 10;
constexpr int kMaxThreadName = 100;
// Longest side in pixels that a picture keeps when the sender asks for compression.
constexpr int kCompressedEdge = 2560;

const QString kBadRequest = QStringLiteral("Некорректный запрос");
const QString kChannelNotFound = QStringLiteral("Канал не найден");
const QString kMessageNotFound = QStringLiteral("Сообщение не найдено");
const QString kGuildNotFound = QStringLiteral("Сервер не найден");

// Tells whether messages may be posted or forwarded into the channel. Only the "voice" kind
// refuses them; conversations and threads pass.
bool hasHistory(const Channel &channel)
{
    return channel.kind != QLatin1String("voice");
}

// Unknown and invisible look the same, so that ids of other people's channels reveal nothing.
Channel &visibleChannel(Store &store, qint64 id, qint64 userId)
{
    Channel *channel = store.channel(id);
    if (!channel || !store.canSee(*channel, userId))
        throw HttpError{404, kChannelNotFound, {}};
    return *channel;
}

// Finds a message by id alone and hands its channel back through the last parameter, which
// handlers need for rights checks and pushes. On return the pointer is set; on a miss the call
// throws.
Message &visibleMessage(Store &store, qint64 id, qint64 userId, Channel *&channel)
{
    Message *message = store.message(id, &channel);
    // The message is tested first, because the channel is only dereferenced once the lookup has
    // succeeded. A hidden message gets the same 404 as one that does not exist.
    if (!message || !store.canSee(*channel, userId))
        throw HttpError{404, kMessageNotFound, {}};
    return *message;
}

// The user's permission bits in the channel's guild, or 0 when no guild has that id. With 0 the
// bit tests below simply fail, so callers need no separate check.
qint64 rightsIn(const Store &store, const Channel &channel, qint64 userId)
{
    const auto guild = store.guilds.find(channel.guildId);
    return guild == store.guilds.end() ? 0 : store.permissionsIn(guild->second, userId);
}

// Whether the user may act on other people's messages: delete them or close their polls. Either
// bit is enough. Conversations have no moderators, so there the answer is false for everyone.
bool canModerate(const Store &store, const Channel &channel, qint64 userId)
{
    constexpr qint64 bits = qint64(Permission::Administrator) | qint64(Permission::ManageMessages);
    return !channel.isConversation() && (rightsIn(store, channel, userId) & bits);
}

// In a conversation anyone who got past the visibility check may pin; in a guild it takes
// moderation rights.
bool canPin(const Store &store, const Channel &channel, qint64 userId)
{
    return channel.isConversation() || canModerate(store, channel, userId);
}

// Wider than canModerate: managing channels also lifts the wait, and conversations are exempt
// altogether.
bool slowmodeExempt(const Store &store, const Channel &channel, qint64 userId)
{
    constexpr qint64 bits = qint64(Permission::Administrator) | qint64(Permission::ManageChannels) |
                            qint64(Permission::ManageMessages);
    return channel.isConversation() || (rightsIn(store, channel, userId) & bits);
}

// "1 ч 2 мин 3 с", leaving out the units that are zero.
QString waitText(qint64 seconds)
{
    QStringList parts;
    // 3605 gives "1 ч 5 с": the minutes are dropped because 3605 % 3600 = 5 is below 60.
    if (seconds >= 3600)
        parts << QStringLiteral("%1 ч").arg(seconds / 3600);
    if (seconds % 3600 >= 60)
        parts << QStringLiteral("%1 мин").arg(seconds % 3600 / 60);
    // Seconds also appear when nothing else did, so 0 yields "0 с" rather than an empty string.
    if (seconds % 60 > 0 || parts.isEmpty())
        parts << QStringLiteral("%1 с").arg(seconds % 60);
    return parts.join(u' ');
}

// Throws 429 if the user posted in this channel within the slowmode window, otherwise returns. It
// keeps no timer of its own: the wait is worked out from the stored messages, so a refused attempt
// does not lengthen it. Call it before the new message is posted, or that message would block
// itself.
void enforceSlowmode(const Store &store, const Channel &channel, qint64 userId)
{
    if (channel.slowmodeSeconds <= 0 || slowmodeExempt(store, channel, userId))
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 window = qint64(channel.slowmodeSeconds) * 1000;
    // Walks from the newest message back. The first one older than the window ends the search,
    // since those before it are older still; this holds only while messages stay in time order.
    for (auto it = channel.messages.rbegin(); it != channel.messages.rend(); ++it) {
        const qint64 at = it->createdAt.toMSecsSinceEpoch();
        if (at + window <= now)
            return;
        if (it->authorId == userId) {
            // Rounds up to whole seconds so that the user is not told to come back too early. With
            // a 10 s window and a message sent 3400 ms ago, 6600 ms remain, and (6600 + 999) /
            // 1000 = 7.
            const qint64 left = std::max<qint64>(1, (at + window - now + 999) / 1000);
            throw HttpError{429, QStringLiteral("Медленный режим: подождите ") + waitText(left),
                            QStringLiteral("slowmode")};
        }
    }
}

// Collects the ids from <@id> tokens in order of first appearance, keeping only existing users and
// each of them once. "<@5> <@9> <@5>" gives 5, 9 if both users exist.
QList<qint64> mentionsIn(const Store &store, const QString &content)
{
    static const QRegularExpression token(QStringLiteral("<@(\\d+)>"));
    QList<qint64> ids;
    for (auto it = token.globalMatch(content); it.hasNext();) {
        // Digits too long for 64 bits convert to 0, which is then looked up like any other id.
        const qint64 id = it.next().captured(1).toLongLong();
        if (store.users.count(id) && !ids.contains(id))
            ids << id;
    }
    return ids;
}

// Reads an optional id from a request body. A missing key and an explicit null both mean "not
// given"; anything else that is not a positive whole number is a 400.
std::optional<qint64> optionalId(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // toInteger() returns 0 for a number with a fraction, so 12.5 is refused by the same test as 0
    // and negative ids.
    if (!value.isDouble() || value.toInteger() <= 0)
        throw HttpError{400, kBadRequest, {}};
    return value.toInteger();
}

// Same rules as optionalId, except that a missing or null value is an error too.
qint64 requiredId(const QJsonObject &body, const char *key)
{
    const auto id = optionalId(body, key);
    if (!id)
        throw HttpError{400, kBadRequest, {}};
    return *id;
}

// Missing and null both read as an empty string, so callers that need text must test for emptiness
// themselves. Other JSON types are refused, not converted.
QString optionalText(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw HttpError{400, kBadRequest, {}};
    return value.toString();
}

// Exactly 4000 units pass, 4001 do not. A character outside the basic plane, such as most emoji,
// counts as two.
void checkLength(const QString &content)
{
    if (content.size() > kMaxContent)
        throw HttpError{400, QStringLiteral("Сообщение длиннее 4000 символов"), {}};
}

// Name for audit entries. An author who is no longer among the users gets a fixed placeholder, so
// the entry can still be written.
QString displayName(const Store &store, qint64 userId)
{
    const auto it = store.users.find(userId);
    return it == store.users.end() ? QStringLiteral("Удалённый пользователь")
                                   : it->second.displayName;
}

// The attachment a message gets for a stored file: as uploaded, or described from the bytes.
Attachment attachmentFor(Store &store, const QString &id)
{
    // An upload record wins because it already carries the full description. Only files without
    // one are described afresh below.
    const auto upload = store.uploads.find(id);
    if (upload != store.uploads.end())
        return upload->second.attachment;
    // at() throws for an unknown id, so the caller has to check that the file exists first, as the
    // posting route does.
    const StoredFile &file = store.files.at(id);
    Attachment a;
    a.id = id;
    a.filename = file.filename;
    a.contentType = file.contentType;
    a.size = file.bytes.size();
    if (file.contentType.startsWith(QLatin1String("image/"))) {
        // When the size cannot be read, width and height stay unset and compressed() leaves the
        // picture alone.
        if (const auto size = imageSize(file.bytes)) {
            a.width = size->width();
            a.height = size->height();
        }
    }
    return a;
}

// "Compress photos": a still picture larger than the limit is sent as a smaller copy.
Attachment compressed(Store &store, const Attachment &a, qint64 ownerId)
{
    // Unknown dimensions count as 0 and so never exceed the limit. A 2560 by 1440 picture also
    // passes unchanged, since only a side above 2560 triggers a copy. Attachments with a kind set
    // are left as they are.
    if (!a.contentType.startsWith(QLatin1String("image/")) || a.kind ||
        std::max(a.width.value_or(0), a.height.value_or(0)) <= kCompressedEdge)
        return a;
    const auto decoded = decodeImage(store.files.at(a.id).bytes);
    // Pictures that fail to decode and animated ones go out as uploaded; re-saving a single frame
    // would lose the animation.
    if (!decoded || decoded->animated)
        return a;
    const QImage image = fitWithin(decoded->image, kCompressedEdge);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG stays JPEG. Every other format is written as PNG, which is lossless and keeps
    // transparency.
    const bool jpeg = decoded->format == "jpeg";
    // 85 is the JPEG quality; -1 lets Qt use its default for PNG.
    image.save(&buffer, jpeg ? "JPEG" : "PNG", jpeg ? 85 : -1);
    // Starts from a copy so that the name and other fields carry over; type, size, dimensions and
    // id must then be replaced to match the new bytes.
    Attachment smaller = a;
    smaller.contentType = jpeg ? QStringLiteral("image/jpeg") : QStringLiteral("image/png");
    smaller.size = bytes.size();
    smaller.width = image.width();
    smaller.height = image.height();
    smaller.id = store.storeFile(bytes, a.filename, smaller.contentType);
    // The copy gets an upload record of its own, so a later attachmentFor on its id finds this
    // description. The original file and its record are untouched.
    store.uploads[smaller.id] = Upload{smaller, QStringLiteral("message"), ownerId};
    return smaller;
}

// A sticker may be used in any channel, as long as the user is a member of some guild that owns
// it. This scans the guilds in turn and stops at the first match.
bool hasStickerVisibleTo(const Store &store, qint64 stickerId, qint64 userId)
{
    for (const auto &[id, guild] : store.guilds) {
        if (!store.isMember(guild, userId))
            continue;
        for (const Emoji &sticker : guild.stickers) {
            if (sticker.id == stickerId)
                return true;
        }
    }
    return false;
}

// Builds a poll from the request, throwing 400 on anything malformed. Question and options are
// trimmed, and each kept option gets a fresh id that votes refer to later.
Poll pollFrom(Store &store, const QJsonValue &value)
{
    if (!value.isObject())
        throw HttpError{400, kBadRequest, {}};
    const QJsonObject body = value.toObject();
    Poll poll;
    poll.question = optionalText(body, "question").trimmed();
    if (poll.question.isEmpty())
        throw HttpError{400, QStringLiteral("Напишите вопрос"), {}};
    const QJsonValue options = body.value(QLatin1String("options"));
    if (!options.isArray())
        throw HttpError{400, kBadRequest, {}};
    for (const QJsonValue &option : options.toArray()) {
        if (!option.isString())
            throw HttpError{400, kBadRequest, {}};
        const QString text = option.toString().trimmed();
        // Blank options are skipped before counting, so "A", " ", "B" makes a valid poll of two,
        // while "A", " " is refused as having one.
        if (!text.isEmpty())
            poll.options << PollOption{store.ids.next(), text, {}};
    }
    if (poll.options.size() < 2)
        throw HttpError{400, QStringLiteral("Нужно хотя бы два варианта ответа"), {}};
    if (poll.options.size() > kMaxPollOptions)
        throw HttpError{400, QStringLiteral("Не больше 10 вариантов ответа"), {}};
    // A missing or non-boolean value reads as false, which makes a single-choice poll.
    poll.multi = body.value(QLatin1String("multi")).toBool();
    return poll;
}

// Builds a push message: the given fields plus "type". The type goes in last, so it would replace
// a field of the same name.
QJsonObject event(const char *type, const QJsonObject &fields)
{
    QJsonObject json = fields;
    json.insert(QStringLiteral("type"), QLatin1String(type));
    return json;
}

} // namespace

// Called to set the routes up; the handlers run later, after this function has returned. That is
// why they copy the shared lambdas but hold the server and its store by reference, and the server
// must outlive them.
void addMessageRoutes(DevServer &server)
{
    Store &store = server.store();
    Router &router = server.router();

    const auto messageEvent = [&store](const char *type, const Message &message) {
        return event(type, {{"message", store.messageJson(message)}});
    };
    // A thread's row shows its message count and last activity: tell them after each change.
    const auto touchThread = [&server, &store](const Channel &channel) {
        // The JSON goes to many readers at once, so it is built for user 0 and not for the caller.
        // Channels other than threads are ignored.
        if (channel.kind == QLatin1String("thread"))
            server.pushToChannel(
                channel, event("thread_update", {{"thread", store.channelJson(channel, 0)}}));
    };
    // Appends, tells everyone who sees the channel, and moves the author's read position.
    const auto publish = [&server, &store, touchThread](Channel &channel, Message message) {
        // The message has to be in the store before anything else, since the JSON and the read
        // position use the stored copy and its id.
        const Message &posted = store.post(channel, std::move(message));
        qint64 &read = store.lastRead[{posted.authorId, channel.id}];
        // Authors have read what they just wrote. max keeps the position from moving back.
        read = std::max(read, posted.id);
        const QJsonObject json = store.messageJson(posted);
        server.pushToChannel(channel, event("message_create", {{"message", json}}));
        touchThread(channel);
        return jsonReply(json);
    };

    router.add("GET", "/api/channels/{}/messages", [&store](Call &call) {
        const Channel &channel = visibleChannel(store, call.id(0), call.userId);
        int limit = kPageSize;
        if (call.hasQuery(QStringLiteral("limit"))) {
            bool ok = false;
            // Text that is not a number is a 400, but numbers out of range are only clamped: 500
            // becomes 50 and 0 becomes 1.
            limit = call.queryValue(QStringLiteral("limit")).toInt(&ok);
            if (!ok)
                throw HttpError{400, kBadRequest, {}};
            limit = std::clamp(limit, 1, kPageSize);
        }
        auto end = channel.messages.end();
        if (call.hasQuery(QStringLiteral("before"))) {
            bool ok = false;
            const qint64 before = call.queryValue(QStringLiteral("before")).toLongLong(&ok);
            if (!ok)
                throw HttpError{400, kBadRequest, {}};
            // Binary search for the first message whose id is not below "before", which needs the
            // list sorted by id. The message itself is left out, and its id need not exist any
            // more.
            end = std::lower_bound(channel.messages.begin(), channel.messages.end(), before,
                                   [](const Message &m, qint64 key) { return m.id < key; });
        }
        // Steps back by at most what is there, so a short history gives a short page. With ids 10,
        // 20, 30, 40, before=30 and limit=1 the page holds only 20. Pages run oldest first.
        const auto begin = end - std::min<qsizetype>(limit, end - channel.messages.begin());
        QJsonArray page;
        for (auto it = begin; it != end; ++it)
            page.append(store.messageJson(*it));
        return jsonReply(page);
    });

    // {"content", "replyToId"?, "attachmentIds"?, "compress"?, "asFile"?, "stickerId"?, "poll"?}
    router.add("POST", "/api/channels/{}/messages", [&store, publish](Call &call) {
        Channel &channel = visibleChannel(store, call.id(0), call.userId);
        // Visibility is checked before the kind, so a hidden voice channel answers 404 and does
        // not give itself away.
        if (!hasHistory(channel))
            throw HttpError{400, QStringLiteral("В голосовой канал нельзя писать"), {}};
        const QJsonObject body = call.object();

        Message message;
        message.authorId = call.userId;
        message.content = optionalText(body, "content");
        checkLength(message.content);
        message.mentions = mentionsIn(store, message.content);

        if (const auto replyTo = optionalId(body, "replyToId")) {
            // Only within the channel: a reply quotes its target to everyone who sees the reply.
            const Channel *where = nullptr;
            if (!std::as_const(store).message(*replyTo, &where) || where->id != channel.id)
                throw HttpError{400, QStringLiteral("Сообщение для ответа не найдено"), {}};
            message.replyToId = replyTo;
        }

        const QJsonValue ids = body.value(QLatin1String("attachmentIds"));
        // Attachments are looked up one by one and keep the order of the request. One unknown id
        // refuses the whole message.
        if (!ids.isUndefined() && !ids.isNull()) {
            if (!ids.isArray())
                throw HttpError{400, kBadRequest, {}};
            if (ids.toArray().size() > kMaxAttachments)
                throw HttpError{400, QStringLiteral("Не больше 10 вложений в одном сообщении"), {}};
            const bool compress = body.value(QLatin1String("compress")).toBool();
            const bool asFile = body.value(QLatin1String("asFile")).toBool();
            for (const QJsonValue &id : ids.toArray()) {
                const QString fileId = id.toString();
                if (!Store::isFileId(fileId) || !store.files.count(fileId))
                    throw HttpError{400, QStringLiteral("Вложение не найдено"), {}};
                Attachment a = attachmentFor(store, fileId);
                if (compress)
                    a = compressed(store, a, call.userId);
                // Set on the message's own copy of the attachment; the upload record keeps its
                // value.
                a.asFile = asFile;
                message.attachments << a;
            }
        }

        if (const auto sticker = optionalId(body, "stickerId")) {
            if (!hasStickerVisibleTo(store, *sticker, call.userId))
                throw HttpError{404, QStringLiteral("Стикер не найден"), {}};
            message.stickerId = sticker;
        }
        const QJsonValue poll = body.value(QLatin1String("poll"));
        if (!poll.isUndefined() && !poll.isNull())
            message.poll = pollFrom(store, poll);

        // Whitespace alone does not count as content, but an attachment, a sticker or a poll can
        // stand without text.
        if (message.content.trimmed().isEmpty() && message.attachments.isEmpty() &&
            !message.stickerId && !message.poll)
            throw HttpError{400, QStringLiteral("Пустое сообщение"), {}};
        // Checked last, so a malformed request gets its own error and not the slowmode one.
        enforceSlowmode(store, channel, call.userId);
        return publish(channel, std::move(message));
    });

    router.add("PATCH", "/api/messages/{}", [&server, &store, messageEvent](Call &call) {
        Channel *channel = nullptr;
        Message &message = visibleMessage(store, call.id(0), call.userId, channel);
        // Moderators may delete other people's messages but not rewrite them.
        if (message.authorId != call.userId)
            throw HttpError{403, QStringLiteral("Изменять можно только свои сообщения"), {}};
        const QJsonValue value = call.object().value(QLatin1String("content"));
        if (!value.isString())
            throw HttpError{400, kBadRequest, {}};
        const QString content = value.toString();
        checkLength(content);
        // Text may be emptied only if something else remains to show. Here a forward counts as
        // well, because the quoted message stands in for the text.
        if (content.trimmed().isEmpty() && message.attachments.isEmpty() && !message.stickerId &&
            !message.poll && !message.forwardedFromId)
            throw HttpError{400, QStringLiteral("Пустое сообщение"), {}};
        if (content != message.content) {
            // Saves the old text with the moment it became current, so it must run before content
            // and editedAt are overwritten. Created at 10:00 and edited at 10:05 and 10:09, a
            // message keeps its first text with 10:00 and its second with 10:05.
            message.edits.append({message.content, message.editedAt.value_or(message.createdAt)});
            message.content = content;
            message.mentions = mentionsIn(store, content);
            message.editedAt = QDateTime::currentDateTimeUtc();
            server.pushToChannel(*channel, messageEvent("message_update", message));
        }
        return jsonReply(store.messageJson(message));
    });

    router.add("GET", "/api/messages/{}/edits", [&store](Call &call) {
        Channel *channel = nullptr;
        const Message &message = visibleMessage(store, call.id(0), call.userId, channel);
        // Earlier versions only, oldest first. The current text is not in the list, and a message
        // never edited gives an empty one.
        QJsonArray list;
        for (const auto &[content, at] : message.edits)
            list.append(QJsonObject{{"content", content}, {"createdAt", isoTime(at)}});
        return jsonReply(list);
    });

    router.add("DELETE", "/api/messages/{}", [&server, &store, touchThread](Call &call) {
        Channel *channel = nullptr;
        const Message &message = visibleMessage(store, call.id(0), call.userId, channel);
        const bool own = message.authorId == call.userId;
        if (!own && !canModerate(store, *channel, call.userId))
            throw HttpError{403, QStringLiteral("Нет прав удалять это сообщение"), {}};
        // Only deleting someone else's message is logged. canModerate has ruled out conversations
        // by now, so there is a guild to log to. The entry quotes the text and therefore has to be
        // written before the removal.
        if (!own)
            store.audit(channel->guildId, call.userId, QStringLiteral("message_delete"),
                        QStringLiteral("user"), message.authorId,
                        displayName(store, message.authorId),
                        QJsonObject{{"channel", channel->name}, {"content", message.content}});
        // id and pinned are copied out first, because the message reference must not be used after
        // removeMessage.
        const qint64 id = message.id;
        const bool pinned = message.pinnedAt.has_value();
        store.removeMessage(id);
        server.pushToChannel(*channel, event("message_delete", {{"guildId", channel->guildId},
                                                                {"channelId", channel->id},
                                                                {"messageId", id}}));
        // Clients showing the pin list need their own event when a pinned message goes away.
        if (pinned)
            server.pushToChannel(*channel, event("pins_update", {{"channelId", channel->id}}));
        touchThread(*channel);
        return emptyReply();
    });

    // The emoji is one percent-encoded path segment, so it may hold "/" or "?".
    const auto react = [&server, &store](Call &call, bool add) {
        Channel *channel = nullptr;
        Message &message = visibleMessage(store, call.id(0), call.userId, channel);
        const QString emoji = call.args.value(1);
        // The limit is in UTF-16 units, which leaves room for emoji made of several code points.
        if (emoji.isEmpty() || emoji.size() > 100)
            throw HttpError{400, QStringLiteral("Некорректная реакция"), {}};
        auto reaction = std::find_if(message.reactions.begin(), message.reactions.end(),
                                     [&emoji](const Reaction &r) { return r.emoji == emoji; });
        bool changed = false;
        if (add) {
            // The first user of an emoji creates its group, empty at first; the step below then
            // adds the user.
            if (reaction == message.reactions.end())
                reaction = message.reactions.insert(message.reactions.end(), Reaction{emoji, {}});
            if (!reaction->userIds.contains(call.userId)) {
                reaction->userIds.append(call.userId);
                changed = true;
            }
        } else if (reaction != message.reactions.end() &&
                   reaction->userIds.removeOne(call.userId)) {
            // An emoji nobody uses any more is dropped, so stored groups do not linger without
            // users. The iterator is invalid after erase and is not used again.
            if (reaction->userIds.isEmpty())
                message.reactions.erase(reaction);
            changed = true;
        }
        // Adding a reaction twice or removing one that is not there still succeeds, but pushes
        // nothing.
        if (changed)
            server.pushToChannel(*channel, event(add ? "reaction_add" : "reaction_remove",
                                                 {{"channelId", channel->id},
                                                  {"messageId", message.id},
                                                  {"userId", call.userId},
                                                  {"emoji", emoji}}));
        return emptyReply();
    };
    router.add("PUT", "/api/messages/{}/reactions/{}",
               [react](Call &call) { return react(call, true); });
    router.add("DELETE", "/api/messages/{}/reactions/{}",
               [react](Call &call) { return react(call, false); });

    router.add("GET", "/api/channels/{}/pins", [&store](Call &call) {
        const Channel &channel = visibleChannel(store, call.id(0), call.userId);
        // Pointers into the channel's own list, which does not change while the reply is built.
        std::vector<const Message *> pinned;
        for (const Message &message : channel.messages) {
            if (message.pinnedAt)
                pinned.push_back(&message);
        }
        // The most recently pinned first.
        std::stable_sort(pinned.begin(), pinned.end(), [](const Message *a, const Message *b) {
            return *a->pinnedAt > *b->pinnedAt;
        });
        QJsonArray list;
        for (const Message *message : pinned)
            list.append(store.messageJson(*message));
        return jsonReply(list);
    });

    const auto pin = [&server, &store, messageEvent](Call &call, bool pinned) {
        Channel *channel = nullptr;
        Message &message = visibleMessage(store, call.id(0), call.userId, channel);
        if (!canPin(store, *channel, call.userId))
            throw HttpError{403, QStringLiteral("Нет прав закреплять сообщения"), {}};
        // Pinning a pinned message or unpinning an unpinned one is a quiet success: the time of
        // the first pin stays, and nothing is logged or pushed.
        if (message.pinnedAt.has_value() == pinned)
            return emptyReply();
        if (pinned)
            message.pinnedAt = QDateTime::currentDateTimeUtc();
        else
            message.pinnedAt.reset();
        if (!channel->isConversation())
            store.audit(channel->guildId, call.userId,
                        pinned ? QStringLiteral("message_pin") : QStringLiteral("message_unpin"),
                        QStringLiteral("user"), message.authorId,
                        displayName(store, message.authorId),
                        QJsonObject{{"channel", channel->name}});
        server.pushToChannel(*channel, event("pins_update", {{"channelId", channel->id}}));
        // Two events: pins_update names only the channel, while this one carries the message with
        // its new state.
        server.pushToChannel(*channel, messageEvent("message_update", message));
        return emptyReply();
    };
    router.add("PUT", "/api/messages/{}/pin", [pin](Call &call) { return pin(call, true); });
    router.add("DELETE", "/api/messages/{}/pin", [pin](Call &call) { return pin(call, false); });

    // Read positions only move forward, and never past the newest message. Nothing is pushed:
    // the acting client already moved its own position.
    router.add("POST", "/api/channels/{}/ack", [&store](Call &call) {
        const Channel &channel = visibleChannel(store, call.id(0), call.userId);
        const qint64 messageId = requiredId(call.object(), "messageId");
        // An id beyond the newest message is cut down to it. With 90 as the newest, acking 120
        // stores 90, and a later ack of 70 leaves 90 in place. In an empty channel the target is 0
        // and no position is recorded.
        const qint64 target = std::min(messageId, channel.lastMessageId().value_or(0));
        if (target > 0) {
            qint64 &read = store.lastRead[{call.userId, channel.id}];
            read = std::max(read, target);
        }
        return emptyReply();
    });

    router.add("POST", "/api/guilds/{}/ack", [&store](Call &call) {
        const Guild *guild = store.guild(call.id(0));
        if (!guild || !store.isMember(*guild, call.userId))
            throw HttpError{404, kGuildNotFound, {}};
        // The list includes threads, since creating one appends its id here. Channels without
        // messages are skipped and get no entry.
        for (qint64 id : guild->channelIds) {
            const std::optional<qint64> newest = store.channels.at(id).lastMessageId();
            if (!newest)
                continue;
            qint64 &read = store.lastRead[{call.userId, id}];
            read = std::max(read, *newest);
        }
        return emptyReply();
    });

    // {"optionIds"}: the voter's whole new choice.
    router.add("PUT", "/api/messages/{}/poll", [&server, &store, messageEvent](Call &call) {
        Channel *channel = nullptr;
        Message &message = visibleMessage(store, call.id(0), call.userId, channel);
        if (!message.poll)
            throw HttpError{404, QStringLiteral("Опрос не найден"), {}};
        Poll &poll = *message.poll;
        // A closed poll keeps its votes as they are; they can be neither changed nor withdrawn.
        if (poll.closed)
            throw HttpError{400, QStringLiteral("Опрос завершён"), {}};
        const QJsonValue value = call.object().value(QLatin1String("optionIds"));
        if (!value.isArray())
            throw HttpError{400, kBadRequest, {}};
        // A set, so a repeated id counts once: sending the same option twice is still one choice
        // in a single-choice poll.
        QSet<qint64> chosen;
        // The whole request is checked before any vote changes, so a bad id leaves the earlier
        // choice intact.
        for (const QJsonValue &id : value.toArray()) {
            const bool known =
                id.isDouble() && std::any_of(poll.options.begin(), poll.options.end(),
                                             [&id](const PollOption &option) {
                                                 return option.id == id.toInteger();
                                             });
            if (!known)
                throw HttpError{400, QStringLiteral("Такого варианта нет"), {}};
            chosen.insert(id.toInteger());
        }
        if (!poll.multi && chosen.size() > 1)
            throw HttpError{
                400, QStringLiteral("В этом опросе можно выбрать только один вариант"), {}};
        // The old vote is removed from each option before the new one is added, so a user is
        // listed at most once per option. An empty list withdraws the vote.
        for (PollOption &option : poll.options) {
            option.userIds.removeAll(call.userId);
            if (chosen.contains(option.id))
                option.userIds.append(call.userId);
        }
        server.pushToChannel(*channel, messageEvent("message_update", message));
        return jsonReply(store.messageJson(message));
    });

    router.add("POST", "/api/messages/{}/poll/close", [&server, &store, messageEvent](Call &call) {
        Channel *channel = nullptr;
        Message &message = visibleMessage(store, call.id(0), call.userId, channel);
        if (!message.poll)
            throw HttpError{404, QStringLiteral("Опрос не найден"), {}};
        // In a conversation canModerate is false, so only the author can close the poll there.
        if (message.authorId != call.userId && !canModerate(store, *channel, call.userId))
            throw HttpError{
                403, QStringLiteral("Завершить опрос может только автор или модератор"), {}};
        // Closing again returns the same message without another push.
        if (!message.poll->closed) {
            message.poll->closed = true;
            server.pushToChannel(*channel, messageEvent("message_update", message));
        }
        return jsonReply(store.messageJson(message));
    });

    // {"name", "messageId"?}
    router.add("POST", "/api/channels/{}/threads", [&server, &store, messageEvent](Call &call) {
        Channel &parent = visibleChannel(store, call.id(0), call.userId);
        // Threads hang off plain guild text channels only, which also rules out a thread inside a
        // thread.
        if (parent.isConversation() || parent.kind != QLatin1String("text"))
            throw HttpError{
                400, QStringLiteral("Ветку можно создать только в текстовом канале"), {}};
        const QJsonObject body = call.object();
        const QString name = optionalText(body, "name").trimmed();
        if (name.isEmpty())
            throw HttpError{400, QStringLiteral("Введите название ветки"), {}};
        if (name.size() > kMaxThreadName)
            throw HttpError{400, QStringLiteral("Название ветки длиннее 100 символов"), {}};
        const std::optional<qint64> starterId = optionalId(body, "messageId");
        if (starterId) {
            const Channel *where = nullptr;
            // The starter must belong to the parent channel; a message elsewhere gets the same 404
            // as an unknown one.
            if (!std::as_const(store).message(*starterId, &where) || where->id != parent.id)
                throw HttpError{404, kMessageNotFound, {}};
            // One thread per message: threadOfMessage maps a starter to a single thread, and a
            // second insert would replace the first.
            if (store.threadOfMessage.contains(*starterId))
                throw HttpError{409, QStringLiteral("У этого сообщения уже есть ветка"), {}};
        }

        Channel thread;
        thread.id = store.ids.next();
        thread.guildId = parent.guildId;
        thread.name = name;
        thread.kind = QStringLiteral("thread");
        thread.parentId = parent.id;
        thread.starterMessageId = starterId;
        thread.creatorId = call.userId;
        // Listing the thread among the guild's channels is what makes the guild-wide ack and the
        // search cover it.
        store.guild(parent.guildId)->channelIds.append(thread.id);
        // std::move is only a cast, so thread.id still holds its value as the key; the fields move
        // when the assignment itself runs.
        const Channel &created = store.channels[thread.id] = std::move(thread);
        server.pushToChannel(created,
                             event("thread_create", {{"thread", store.channelJson(created, 0)}}));
        if (starterId) {
            // The link is stored before the starter is turned into JSON, so the update is built
            // with the thread already in place.
            store.threadOfMessage.insert(*starterId, created.id);
            server.pushToChannel(parent,
                                 messageEvent("message_update", *store.message(*starterId)));
        }
        return jsonReply(store.channelJson(created, call.userId));
    });

    // {"channelId", "content"?}: a new message in the target quoting this one.
    router.add("POST", "/api/messages/{}/forward", [&store, publish](Call &call) {
        Channel *source = nullptr;
        // The caller must see both ends: the message being quoted and, below, the channel it goes
        // to.
        const Message &original = visibleMessage(store, call.id(0), call.userId, source);
        const QJsonObject body = call.object();
        Channel &target = visibleChannel(store, requiredId(body, "channelId"), call.userId);
        if (!hasHistory(target))
            throw HttpError{400, QStringLiteral("Сюда нельзя переслать сообщение"), {}};
        Message message;
        message.authorId = call.userId;
        message.content = optionalText(body, "content").trimmed();
        checkLength(message.content);
        message.mentions = mentionsIn(store, message.content);
        // Forwarding a bare forward quotes what it quoted, not an empty shell.
        message.forwardedFromId = original.id;
        // If B forwards A without text, forwarding B quotes A. If B has a comment of its own, or A
        // is gone, B itself is quoted.
        if (original.forwardedFromId && original.content.trimmed().isEmpty() &&
            store.message(*original.forwardedFromId))
            message.forwardedFromId = original.forwardedFromId;
        // The wait that counts is the target's; the source channel's slowmode plays no part.
        enforceSlowmode(store, target, call.userId);
        return publish(target, std::move(message));
    });

    // "q": a case-insensitive piece of the text; "offset": results to skip. Newest first.
    router.add("GET", "/api/guilds/{}/search", [&store](Call &call) {
        const Guild *guild = store.guild(call.id(0));
        if (!guild || !store.isMember(*guild, call.userId))
            throw HttpError{404, kGuildNotFound, {}};
        const QString query = call.queryValue(QStringLiteral("q")).trimmed();
        // Missing or unreadable text converts to 0 and negative values are raised to 0, so a bad
        // offset shows the first page and not an error.
        const int offset = std::max(0, call.queryValue(QStringLiteral("offset")).toInt());
        std::vector<const Message *> found;
        // An empty query would match every message, so it is answered with no results.
        if (!query.isEmpty()) {
            for (qint64 id : guild->channelIds) {
                for (const Message &message : store.channels.at(id).messages) {
                    if (message.content.contains(query, Qt::CaseInsensitive))
                        found.push_back(&message);
                }
            }
        }
        // Matches were gathered channel by channel; sorting by id merges them into one list,
        // newest first.
        std::sort(found.begin(), found.end(),
                  [](const Message *a, const Message *b) { return a->id > b->id; });
        QJsonArray page;
        // total counts all matches, not just this page. With 60 found and offset 50 the page has
        // 10 messages; an offset past the end gives an empty page.
        for (size_t i = size_t(offset); i < found.size() && page.size() < kSearchPageSize; ++i)
            page.append(store.messageJson(*found[i]));
        return jsonReply(
            QJsonObject{{"total", static_cast<qint64>(found.size())}, {"messages", page}});
    });

    router.add("POST", "/api/channels/{}/voice-token", [&server, &store](Call &call) {
        const Channel &channel = visibleChannel(store, call.id(0), call.userId);
        // Conversations can hold calls as well as voice channels; text channels and threads
        // cannot.
        if (channel.kind != QLatin1String("voice") && !channel.isConversation())
            throw HttpError{400, QStringLiteral("Это не голосовой канал"), {}};
#ifdef ORVELL_DEVSERVER_ROOM_TOKENS
        // A room token the loopback media server admits: the user by id, the channel's room.
        namespace lk = orvell::media::livekit;
        const User *user = store.user(call.userId);
        lk::Grants grants;
        grants.identity = QString::number(call.userId);
        // Falls back from display name to username, and to an empty name if the user is not in the
        // store.
        grants.name = user && !user->displayName.isEmpty() ? user->displayName
                      : user                               ? user->username
                                                           : QString();
        // The room name depends on the channel id alone, so callers in channel 42 all get
        // "channel-42" and meet there.
        grants.room = QStringLiteral("channel-%1").arg(channel.id);
        // Signed with the server's key and secret and valid for six hours.
        const QString token = lk::AccessToken::sign(grants, server.voiceApiKey(),
                                                    server.voiceSecret(), std::chrono::hours(6));
#else
        // Without the signalling library there is no media server to admit anyone: any
        // unguessable text does for the client's tests.
        QByteArray secret(24, Qt::Uninitialized);
        // fillRange counts 32-bit words, not bytes: 24 / 4 = 6 words fill the buffer exactly. The
        // length must stay a multiple of 4, or the last bytes would be left uninitialized.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()),
                                              secret.size() / 4);
        // 24 bytes become 32 characters of the URL-safe alphabet, so the token can go into a query
        // string without escaping.
        const QString token = QString::fromLatin1(
            secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
#endif
        return jsonReply(QJsonObject{{"url", server.voiceUrl()}, {"token", token}});
    });
}

} // namespace devserver
