/*
 * Holds the chat service's users, guilds, channels, messages, sessions and files in memory and
 * renders them as the JSON sent to clients. Ids come from a generator that packs the time into
 * them, so id order is also creation order; messages are kept sorted by id, and lookups, unread
 * counts and removals lean on that by binary search. A side index maps each posted message to its
 * channel, so messages have to go in through post and out through removeMessage. The JSON builders
 * nest: guild detail extends the guild summary, and both draw on channel, read-mark and presence
 * helpers. Nothing here takes a lock, so callers have to keep access to one thread at a time.
 */
#include "dev_store.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace devserver {

namespace {

// Draws from the operating system's generator rather than a seeded one, because session tokens,
// password salts and file ids are all made from these bytes.
QByteArray randomBytes(int count)
{
    // The buffer may start uninitialized because the loop below overwrites every byte;
    // bounded(256) yields 0 to 255, so the full byte range occurs.
    QByteArray bytes(count, Qt::Uninitialized);
    auto *generator = QRandomGenerator::system();
    for (char &c : bytes)
        c = static_cast<char>(generator->bounded(256));
    return bytes;
}

// PBKDF2 with SHA-256 and a 32-byte result. The output depends on the salt and the round count as
// well as the password, so a check has to repeat both exactly as they were when the hash was made.
QByteArray hashPassword(const QString &password, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              rounds, 32);
}

// The optionalJson overloads write an absent value as an explicit JSON null, so the key stays
// present and a client can tell "not set" from a field that was never sent.
QJsonValue optionalJson(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalJson(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalJson(const std::optional<int> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Goes through isoTime so that optional times have the same text form as mandatory ones.
QJsonValue optionalJson(const std::optional<QDateTime> &value)
{
    return value ? QJsonValue(isoTime(*value)) : QJsonValue(QJsonValue::Null);
}

QJsonArray idArray(const QList<qint64> &ids)
{
    QJsonArray array;
    for (qint64 id : ids)
        array.append(id);
    return array;
}

} // namespace

// Converts to UTC first, so the text ends in "Z" and does not depend on the machine's time zone.
// An invalid time gives an empty string, which is why absent times go through optionalJson
// instead.
QString isoTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Gives each millisecond a block of 1024 ids and never returns the same id twice. At 5 ms after
// the epoch the first call yields 5 * 1024 = 5120 and a second call in that millisecond 5121.
qint64 IdGenerator::at(qint64 msecs)
{
    const qint64 candidate = (msecs - kEpochMs) * 1024;
    // Taking the larger value keeps ids strictly increasing even when the clock steps back or a
    // past time is passed in; such an id then carries the time of the latest one, not the
    // requested time. More than 1024 ids in one millisecond run on into the next block.
    m_last = std::max(m_last + 1, candidate);
    return m_last;
}

// Reverses at(): the division drops the counter within the millisecond, so 5120 and 5121 both give
// epoch + 5 ms.
QDateTime IdGenerator::timeOf(qint64 id)
{
    return QDateTime::fromMSecsSinceEpoch(id / 1024 + kEpochMs, Qt::UTC);
}

// The username must not be taken yet: nothing is checked here, and inserting an existing name
// would point the name index at the new user. An empty password leaves the account without a hash,
// and checkPassword then refuses every login to it.
User &Store::addUser(const QString &username, const QString &displayName, const QString &password)
{
    User user;
    user.id = ids.next();
    user.username = username;
    user.displayName = displayName.isEmpty() ? username : displayName;
    // A stable colour per name, so the demo looks the same on every run.
    const QByteArray digest = QCryptographicHash::hash(username.toUtf8(), QCryptographicHash::Md5);
    // The first three digest bytes become red, green and blue: 0x12, 0x34, 0x56 give 0x123456. The
    // casts to uchar matter where char is signed, since a byte such as 0xF0 would otherwise turn
    // negative and set all the higher bits.
    user.avatarColor = (static_cast<uchar>(digest[0]) << 16) |
                       (static_cast<uchar>(digest[1]) << 8) | static_cast<uchar>(digest[2]);
    if (!password.isEmpty())
        setPassword(user, password);
    // Indexed in lower case, matching userByName, so "Anna" and "anna" are one name while the user
    // keeps the spelling it was given.
    m_byUsername.insert(username.toLower(), user.id);
    // std::move is only a cast, so user.id can still be read for the key; the contents move when
    // the assignment runs.
    return users[user.id] = std::move(user);
}

// Each call draws a new salt, so setting the same password again gives a different hash. Sessions
// already open are left alone; a caller that wants them ended has to do so itself.
void Store::setPassword(User &user, const QString &password)
{
    user.salt = randomBytes(16);
    user.passwordHash = hashPassword(password, user.salt, passwordRounds);
}

// Recomputes the hash with the user's salt and the current passwordRounds. The round count is not
// stored with the user, so changing it after passwords were set makes those passwords fail.
bool Store::checkPassword(const User &user, const QString &password) const
{
    if (user.passwordHash.isEmpty())
        return false;
    const QByteArray candidate = hashPassword(password, user.salt, passwordRounds);
    // Constant-time compare: the demo service should not teach a timing leak.
    unsigned char diff = candidate.size() == user.passwordHash.size() ? 0 : 1;
    // XOR leaves a non-zero bit wherever two bytes differ (0x41 ^ 0x43 = 0x02) and OR keeps it, so
    // diff ends at 0 only for equal hashes. The loop has no early exit on purpose, and the shorter
    // length bounds it because a size mismatch has already set diff to 1.
    for (qsizetype i = 0; i < std::min(candidate.size(), user.passwordHash.size()); ++i)
        diff |= static_cast<unsigned char>(candidate[i] ^ user.passwordHash[i]);
    return diff == 0;
}

// Resolves the name to an id and then the id to the user, so a name whose user is gone from the
// table also gives nullptr.
User *Store::userByName(const QString &username)
{
    const auto it = m_byUsername.constFind(username.toLower());
    return it == m_byUsername.cend() ? nullptr : user(*it);
}

// 32 random bytes become a token of 64 hex characters. Earlier sessions stay valid, so a user can
// be signed in from several clients at once.
QString Store::openSession(qint64 userId)
{
    const QString token = QString::fromLatin1(randomBytes(32).toHex());
    sessions.insert(token, userId);
    return token;
}

// Returns 0 for an unknown token, which is why 0 must never be used as a real user id.
qint64 Store::sessionUser(const QString &token) const
{
    return sessions.value(token, 0);
}

User *Store::user(qint64 id)
{
    const auto it = users.find(id);
    return it == users.end() ? nullptr : &it->second;
}

Guild *Store::guild(qint64 id)
{
    const auto it = guilds.find(id);
    return it == guilds.end() ? nullptr : &it->second;
}

Channel *Store::channel(qint64 id)
{
    const auto it = channels.find(id);
    return it == channels.end() ? nullptr : &it->second;
}

// Finds the channel through the index and then the message by binary search, so no other channel
// is scanned. It returns nullptr when either step fails, and `where` is written only on success.
const Message *Store::message(qint64 id, const Channel **where) const
{
    // An id missing from the index yields 0, which finds nothing as long as no channel is stored
    // under 0.
    const auto owner = channels.find(m_messageChannel.value(id, 0));
    if (owner == channels.end())
        return nullptr;
    const auto &messages = owner->second.messages;
    // lower_bound stops at the first message whose id is not smaller, which may be a later
    // message, hence the equality test that follows.
    auto it = std::lower_bound(messages.begin(), messages.end(), id,
                               [](const Message &m, qint64 key) { return m.id < key; });
    if (it == messages.end() || it->id != id)
        return nullptr;
    if (where)
        *where = &owner->second;
    return &*it;
}

// Shares the lookup of the const overload. Casting const away is legal because this overload can
// only be called on a non-const Store.
Message *Store::message(qint64 id, Channel **where)
{
    const Channel *owner = nullptr;
    auto *found = const_cast<Message *>(std::as_const(*this).message(id, &owner));
    if (found && where)
        *where = const_cast<Channel *>(owner);
    return found;
}

// Registers the channel in both places that need it: the guild's id list and the channel table.
// The guild JSON builders look up each listed id with at(), which throws on a missing one, so code
// that deletes a channel must also take its id off the list.
Channel &Store::addChannel(Guild &guild, const QString &name, const QString &kind,
                           std::optional<qint64> categoryId, int position)
{
    Channel channel;
    channel.id = ids.next();
    channel.guildId = guild.id;
    channel.name = name;
    channel.kind = kind;
    channel.categoryId = categoryId;
    channel.position = position;
    guild.channelIds.append(channel.id);
    return channels[channel.id] = std::move(channel);
}

// Fills in what the caller left out: an id of 0 gets a new one, and an invalid creation time is
// derived from the id. A preset id lets a message be placed in the past, but it must not be in use
// already. The returned reference points into the channel's message array, so a later post or
// removal there can invalidate it.
Message &Store::post(Channel &channel, Message message)
{
    message.channelId = channel.id;
    if (message.id == 0)
        message.id = ids.next();
    if (!message.createdAt.isValid())
        message.createdAt = IdGenerator::timeOf(message.id);
    // Without this entry message() cannot find the message, and replies and forwards that refer to
    // it would be rendered without their source.
    m_messageChannel.insert(message.id, channel.id);
    // Inserting at the sorted position rather than appending keeps the order that the binary
    // searches need. With ids 10, 20, 40 a message with id 30 goes before 40.
    auto it = std::upper_bound(channel.messages.begin(), channel.messages.end(), message.id,
                               [](qint64 key, const Message &m) { return key < m.id; });
    return *channel.messages.insert(it, std::move(message));
}

// Removes the message and its index entry together and returns false if it was not found. Messages
// that replied to it or forwarded it keep their stored id; messageJson leaves out the quoted part
// from then on.
bool Store::removeMessage(qint64 id)
{
    Channel *owner = nullptr;
    const Message *found = message(id, &owner);
    if (!found)
        return false;
    // Pointer subtraction turns the found address into an index, from which the iterator for erase
    // is built. After this line `found` no longer points at the removed message.
    owner->messages.erase(owner->messages.begin() + (found - owner->messages.data()));
    m_messageChannel.remove(id);
    return true;
}

// The id is 16 random bytes as 32 lower-case hex characters, the form isFileId looks for. Equal
// contents stored twice get two separate ids.
QString Store::storeFile(const QByteArray &bytes, const QString &filename,
                         const QString &contentType)
{
    const QString id = QString::fromLatin1(randomBytes(16).toHex());
    files[id] = StoredFile{bytes, filename, contentType};
    return id;
}

// Tests the form only, not whether such a file is stored. It has to stay in step with the ids
// storeFile makes; upper-case hex does not match.
bool Store::isFileId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(id).hasMatch();
}

// The owner is tested first and so has every permission regardless of roles; a non-member has
// none. For other members the bits of all their roles are combined, so roles with bits 1 and 4
// give 5 and no role can take away what another grants.
qint64 Store::permissionsIn(const Guild &guild, qint64 userId) const
{
    if (guild.ownerId == userId)
        return kAllPermissions;
    const auto member = guild.members.find(userId);
    if (member == guild.members.end())
        return 0;
    qint64 bits = 0;
    for (const Role &role : guild.roles) {
        if (member->second.roleIds.contains(role.id))
            bits |= role.permissions;
    }
    // Administrator stands for everything, so callers can test a single bit without also asking
    // about this one.
    return (bits & qint64(Permission::Administrator)) ? kAllPermissions : bits;
}

// A conversation goes by its own participant list, a guild channel by membership of the guild;
// roles play no part in it. A channel whose guild no longer exists is visible to nobody.
bool Store::canSee(const Channel &channel, qint64 userId) const
{
    if (channel.isConversation())
        return channel.memberIds.contains(userId);
    const auto it = guilds.find(channel.guildId);
    return it != guilds.end() && isMember(it->second, userId);
}

// "invisible" is tested before anything else, so it hides even a user marked alwaysOnline or one
// with open connections.
bool Store::isOnline(qint64 userId) const
{
    const auto it = users.find(userId);
    if (it == users.end() || it->second.status == QLatin1String("invisible"))
        return false;
    return it->second.alwaysOnline || connections.value(userId) > 0;
}

// Builds on isOnline, so an invisible user is reported as plain "offline" and the hidden choice
// does not reach others.
QString Store::presenceOf(qint64 userId) const
{
    if (!isOnline(userId))
        return QStringLiteral("offline");
    // at() cannot throw here, because isOnline has already returned false for an unknown user.
    const QString &chosen = users.at(userId).status;
    // An inactive client turns "online" into "idle"; a chosen "dnd" stays as it is.
    if (chosen == QLatin1String("online") && autoIdle.count(userId))
        return QStringLiteral("idle");
    return chosen;
}

QJsonObject Store::userJson(const User &user) const
{
    return QJsonObject{
        {"id", user.id},
        {"username", user.username},
        {"displayName", user.displayName},
        {"avatarColor", user.avatarColor},
        {"avatarId", optionalJson(user.avatarId)},
        {"customStatus", optionalJson(user.customStatus)},
    };
}

// Looks the user up by id for places that store only a reference, such as a message's author.
QJsonObject Store::userJson(qint64 userId) const
{
    const auto it = users.find(userId);
    if (it != users.end())
        return userJson(it->second);
    // A deleted account still has to decode as a user wherever it is referenced.
    return QJsonObject{{"id", userId},
                       {"username", "deleted"},
                       {"displayName", QStringLiteral("Удалённый пользователь")},
                       {"avatarColor", 0x808080}};
}

// Adds the chosen status as it was set, "invisible" included, which the other user objects leave
// out in favour of the computed presence.
QJsonObject Store::meJson(const User &user) const
{
    QJsonObject json = userJson(user);
    json.insert("status", user.status);
    return json;
}

// A null guild is allowed and is what conversations pass: the member then has an empty roleIds
// list, as does a user who is not in the given guild.
QJsonObject Store::memberJson(const Guild *guild, qint64 userId) const
{
    QJsonObject json = userJson(userId);
    json.insert("presence", presenceOf(userId));
    json.insert("online", isOnline(userId));
    QList<qint64> roleIds;
    if (guild) {
        const auto it = guild->members.find(userId);
        if (it != guild->members.end())
            roleIds = it->second.roleIds;
    }
    json.insert("roleIds", idArray(roleIds));
    return json;
}

QJsonObject Store::roleJson(const Guild &guild, const Role &role) const
{
    return QJsonObject{
        {"id", role.id},
        {"guildId", guild.id},
        {"name", role.name},
        {"color", optionalJson(role.color)},
        {"position", role.position},
        {"permissions", role.permissions},
        {"hoist", role.hoist},
        {"selfAssignable", role.selfAssignable},
    };
}

// nullopt means that no read mark is stored, which clients see as null; the counting methods treat
// it as 0, so every message counts as new.
std::optional<qint64> Store::lastReadOf(qint64 userId, qint64 channelId) const
{
    const auto it = lastRead.find({userId, channelId});
    return it == lastRead.end() ? std::nullopt : std::optional<qint64>(it->second);
}

// Counts the messages after the read mark that others wrote. With ids 10, 20, 30, 40, a mark of 20
// and 30 being the user's own, the result is 1.
int Store::unreadCount(const Channel &channel, qint64 userId) const
{
    const qint64 read = lastReadOf(userId, channel.id).value_or(0);
    // upper_bound skips the marked message itself and also works when that message has since been
    // deleted, because only the order of ids matters.
    auto it = std::upper_bound(channel.messages.begin(), channel.messages.end(), read,
                               [](qint64 key, const Message &m) { return key < m.id; });
    return static_cast<int>(std::count_if(
        it, channel.messages.end(), [userId](const Message &m) { return m.authorId != userId; }));
}

// Same range as unreadCount, narrowed to messages that list the user in their mentions; mentioning
// oneself does not count.
int Store::mentionCount(const Channel &channel, qint64 userId) const
{
    const qint64 read = lastReadOf(userId, channel.id).value_or(0);
    auto it = std::upper_bound(channel.messages.begin(), channel.messages.end(), read,
                               [](qint64 key, const Message &m) { return key < m.id; });
    return static_cast<int>(std::count_if(it, channel.messages.end(), [userId](const Message &m) {
        return m.authorId != userId && m.mentions.contains(userId);
    }));
}

// Depends on the viewer: read mark, mention count and mute state are theirs, so one user's result
// must not be sent to another as it stands.
QJsonObject Store::channelJson(const Channel &channel, qint64 viewerId) const
{
    QJsonObject json{
        {"id", channel.id},
        {"guildId", channel.guildId},
        {"name", channel.name},
        {"kind", channel.kind},
        {"position", channel.position},
        {"categoryId", optionalJson(channel.categoryId)},
        {"lastMessageId", optionalJson(channel.lastMessageId())},
        {"lastReadId", optionalJson(lastReadOf(viewerId, channel.id))},
        {"mentionCount", mentionCount(channel, viewerId)},
        {"muted", mutedChannels.count({viewerId, channel.id}) > 0},
        {"slowmodeSeconds", channel.slowmodeSeconds},
    };
    // Only threads carry these keys. A thread without messages takes its last activity from the
    // time packed into its own id, so the field always has a value to sort by.
    if (channel.kind == QLatin1String("thread")) {
        json.insert("parentId", optionalJson(channel.parentId));
        json.insert("starterMessageId", optionalJson(channel.starterMessageId));
        json.insert("creatorId", optionalJson(channel.creatorId));
        json.insert("messageCount", static_cast<qint64>(channel.messages.size()));
        const std::optional<QDateTime> activity =
            channel.messages.empty() ? std::optional<QDateTime>(IdGenerator::timeOf(channel.id))
                                     : std::optional<QDateTime>(channel.messages.back().createdAt);
        json.insert("lastActivityAt", optionalJson(activity));
    }
    return json;
}

QJsonObject Store::voiceStateJson(const VoiceState &state) const
{
    return QJsonObject{{"userId", state.userId},
                       {"guildId", state.guildId},
                       {"channelId", state.channelId},
                       {"muted", state.muted},
                       {"deafened", state.deafened}};
}

// Participants are rendered without a guild and so without roles. Unlike channelJson this reports
// the full unread count, not just mentions.
QJsonObject Store::conversationJson(const Channel &channel, qint64 viewerId) const
{
    QJsonArray members;
    for (qint64 id : channel.memberIds)
        members.append(memberJson(nullptr, id));
    QJsonArray voice;
    for (const auto &[userId, state] : voiceStates) {
        // A guildId of 0 marks a voice state as belonging to a conversation rather than a guild
        // channel.
        if (state.guildId == 0 && state.channelId == channel.id)
            voice.append(voiceStateJson(state));
    }
    return QJsonObject{
        {"id", channel.id},
        {"name", channel.name},
        {"kind", channel.kind},
        {"lastMessageId", optionalJson(channel.lastMessageId())},
        {"lastReadId", optionalJson(lastReadOf(viewerId, channel.id))},
        {"muted", mutedChannels.count({viewerId, channel.id}) > 0},
        {"members", members},
        {"unreadCount", unreadCount(channel, viewerId)},
        {"ownerId", optionalJson(channel.ownerId)},
        {"voiceStates", voice},
    };
}

// Condenses the guild's channels, threads included, into one unread flag and one mention total for
// the viewer. Voice channels are passed over.
QJsonObject Store::guildSummaryJson(const Guild &guild, qint64 viewerId) const
{
    bool anyUnread = false;
    int mentions = 0;
    for (qint64 id : guild.channelIds) {
        const Channel &channel = channels.at(id);
        if (channel.kind == QLatin1String("voice"))
            continue;
        mentions += mentionCount(channel, viewerId);
        const qint64 read = lastReadOf(viewerId, id).value_or(0);
        // Muting silences only the unread flag; mentions in a muted channel were already added
        // above. With a last message of 50 and a mark of 40 the guild is unread, unless that
        // channel is muted. Authorship is not considered, so the viewer's own message counts until
        // the mark catches up.
        if (!mutedChannels.count({viewerId, id}) && channel.lastMessageId().value_or(0) > read)
            anyUnread = true;
    }
    return QJsonObject{
        {"id", guild.id},
        {"name", guild.name},
        {"ownerId", guild.ownerId},
        {"inviteCode", guild.inviteCode},
        {"inviteExpiresAt", optionalJson(guild.inviteExpiresAt)},
        {"inviteMaxUses", optionalJson(guild.inviteMaxUses)},
        {"inviteUses", guild.inviteUses},
        {"welcomeMessage", guild.welcomeMessage},
        {"iconId", optionalJson(guild.iconId)},
        {"hasUnread", anyUnread},
        {"mentionCount", mentions},
    };
}

// Extends the summary with everything needed to show the guild. Its settings and permissions are
// the viewer's own, as are the per-channel read marks, so it has to be built separately for each
// recipient.
QJsonObject Store::guildDetailJson(const Guild &guild, qint64 viewerId) const
{
    QJsonObject json = guildSummaryJson(guild, viewerId);
    // Settings are stored only once there is something to store; until then the viewer gets the
    // default of notifying on mentions, unmuted.
    const auto settings = guildSettings.find({viewerId, guild.id});
    json.insert("settings", settings != guildSettings.end()
                                ? settings->second
                                : QJsonObject{{"notify", "mentions"}, {"muted", false}});
    json.insert("permissions", permissionsIn(guild, viewerId));

    QJsonArray roles;
    for (const Role &role : guild.roles)
        roles.append(roleJson(guild, role));
    json.insert("roles", roles);

    QJsonArray categories;
    for (const Category &category : guild.categories)
        categories.append(QJsonObject{{"id", category.id},
                                      {"guildId", guild.id},
                                      {"name", category.name},
                                      {"position", category.position}});
    json.insert("categories", categories);

    // Shared by emojis and stickers, which use the same Emoji type and differ only in the list
    // they are kept in.
    const auto emojiJson = [&guild](const Emoji &emoji) {
        return QJsonObject{{"id", emoji.id},
                           {"guildId", guild.id},
                           {"name", emoji.name},
                           {"fileId", emoji.fileId},
                           {"animated", emoji.animated}};
    };
    QJsonArray emojis;
    for (const Emoji &emoji : guild.emojis)
        emojis.append(emojiJson(emoji));
    json.insert("emojis", emojis);
    QJsonArray stickers;
    for (const Emoji &sticker : guild.stickers)
        stickers.append(emojiJson(sticker));
    json.insert("stickers", stickers);

    QJsonArray sounds;
    for (const Sound &sound : guild.sounds)
        sounds.append(QJsonObject{{"id", sound.id},
                                  {"guildId", guild.id},
                                  {"name", sound.name},
                                  {"emoji", optionalJson(sound.emoji)},
                                  {"fileId", sound.fileId},
                                  {"durationMs", sound.durationMs}});
    json.insert("sounds", sounds);

    QJsonArray channelList;
    QJsonArray threads;
    // Threads live in the same id list as ordinary channels and are split off by kind here, so
    // each channel lands in exactly one of the two arrays.
    for (qint64 id : guild.channelIds) {
        const Channel &channel = channels.at(id);
        (channel.kind == QLatin1String("thread") ? threads : channelList)
            .append(channelJson(channel, viewerId));
    }
    json.insert("channels", channelList);
    json.insert("threads", threads);

    QJsonArray members;
    for (const auto &[userId, member] : guild.members)
        members.append(memberJson(&guild, userId));
    json.insert("members", members);

    QJsonArray voice;
    for (const auto &[userId, state] : voiceStates) {
        if (state.guildId == guild.id)
            voice.append(voiceStateJson(state));
    }
    json.insert("voiceStates", voice);
    return json;
}

// The waveform is raw bytes, which JSON cannot hold, so it goes out as Base64; the key is left out
// when there is none.
QJsonObject Store::attachmentJson(const Attachment &attachment) const
{
    QJsonObject json{
        {"id", attachment.id},
        {"filename", attachment.filename},
        {"contentType", attachment.contentType},
        {"size", attachment.size},
        {"width", optionalJson(attachment.width)},
        {"height", optionalJson(attachment.height)},
        {"kind", optionalJson(attachment.kind)},
        {"durationMs", optionalJson(attachment.durationMs)},
        {"asFile", attachment.asFile},
    };
    if (!attachment.waveform.isEmpty())
        json.insert("waveform", QString::fromLatin1(attachment.waveform.toBase64()));
    return json;
}

// Takes no viewer, so one result can go to everybody who receives the message. References to other
// messages, stickers and threads are resolved at this moment, and a part whose target is gone is
// simply left out.
QJsonObject Store::messageJson(const Message &message) const
{
    QJsonObject json{
        {"id", message.id},
        {"channelId", message.channelId},
        {"author", userJson(message.authorId)},
        {"content", message.content},
        {"createdAt", isoTime(message.createdAt)},
        {"editedAt", optionalJson(message.editedAt)},
        {"pinnedAt", optionalJson(message.pinnedAt)},
        {"mentions", idArray(message.mentions)},
    };
    QJsonArray attachments;
    for (const Attachment &attachment : message.attachments)
        attachments.append(attachmentJson(attachment));
    json.insert("attachments", attachments);

    QJsonArray reactions;
    for (const Reaction &reaction : message.reactions)
        reactions.append(
            QJsonObject{{"emoji", reaction.emoji}, {"userIds", idArray(reaction.userIds)}});
    json.insert("reactions", reactions);
    json.insert("embeds", QJsonArray{});

    // Stickers have no index of their own, so every guild's list is searched. The sticker may come
    // from a different guild than the message's channel.
    const auto findSticker = [this](qint64 stickerId) -> std::optional<QJsonObject> {
        for (const auto &[guildId, guild] : guilds) {
            for (const Emoji &sticker : guild.stickers) {
                if (sticker.id == stickerId)
                    return QJsonObject{{"id", sticker.id},
                                       {"guildId", guildId},
                                       {"name", sticker.name},
                                       {"fileId", sticker.fileId},
                                       {"animated", sticker.animated}};
            }
        }
        return std::nullopt;
    };
    if (message.stickerId) {
        if (auto sticker = findSticker(*message.stickerId))
            json.insert("sticker", *sticker);
    }

    if (message.replyToId) {
        // Only id, author and text of the replied message are copied. Calling messageJson here
        // instead would follow a whole chain of replies.
        if (const Message *replied = this->message(*message.replyToId))
            json.insert("replyTo", QJsonObject{{"id", replied->id},
                                               {"author", userJson(replied->authorId)},
                                               {"content", replied->content}});
    }

    if (message.poll) {
        QJsonArray options;
        for (const PollOption &option : message.poll->options)
            options.append(QJsonObject{
                {"id", option.id}, {"text", option.text}, {"userIds", idArray(option.userIds)}});
        json.insert("poll", QJsonObject{{"question", message.poll->question},
                                        {"options", options},
                                        {"multi", message.poll->multi},
                                        {"closed", message.poll->closed}});
    }

    if (message.forwardedFromId) {
        const Channel *source = nullptr;
        // `source` is set whenever the original is found, so it can be used inside this block
        // without a test of its own. The content is read live, so an edit to the original shows up
        // in the forward.
        if (const Message *original = this->message(*message.forwardedFromId, &source)) {
            QJsonObject forwarded{{"messageId", original->id},
                                  {"channelId", source->id},
                                  {"guildId", source->guildId},
                                  {"channelName", source->name},
                                  {"author", userJson(original->authorId)},
                                  {"content", original->content},
                                  {"createdAt", isoTime(original->createdAt)}};
            if (original->stickerId) {
                if (auto sticker = findSticker(*original->stickerId))
                    forwarded.insert("sticker", *sticker);
            }
            json.insert("forwarded", forwarded);
        }
    }

    // Finds the thread started from this message, if there is one. It is rendered for user 0
    // because there is no viewer, so its read mark, mention count and mute state say nothing about
    // the person receiving it.
    const auto thread = channels.find(threadOfMessage.value(message.id, 0));
    if (thread != channels.end())
        json.insert("thread", channelJson(thread->second, 0));
    return json;
}

// The creation time is taken from the new id instead of reading the clock again, so the entry's id
// and time always agree.
AuditEntry &Store::audit(qint64 guildId, qint64 actorId, const QString &action,
                         const std::optional<QString> &targetType, std::optional<qint64> targetId,
                         const std::optional<QString> &targetName, const QJsonObject &details)
{
    AuditEntry entry;
    entry.id = ids.next();
    entry.guildId = guildId;
    entry.actorId = actorId;
    entry.action = action;
    entry.targetType = targetType;
    entry.targetId = targetId;
    entry.targetName = targetName;
    entry.details = details;
    entry.createdAt = IdGenerator::timeOf(entry.id);
    auditLog.push_back(std::move(entry));
    return auditLog.back();
}

QJsonObject Store::auditJson(const AuditEntry &entry) const
{
    QJsonObject json{
        {"id", entry.id},
        {"action", entry.action},
        {"targetType", optionalJson(entry.targetType)},
        {"targetId", optionalJson(entry.targetId)},
        {"targetName", optionalJson(entry.targetName)},
        {"details", entry.details},
        {"createdAt", isoTime(entry.createdAt)},
    };
    // An entry without an actor, or whose actor's account is gone, gets an explicit null here, not
    // the placeholder user that messages show for a deleted author.
    if (entry.actorId && users.count(*entry.actorId))
        json.insert("actor", userJson(*entry.actorId));
    else
        json.insert("actor", QJsonValue::Null);
    return json;
}

// Describes the other side of a friendship. Presence follows the same rules as in member lists, so
// an invisible friend appears offline here too.
QJsonObject Store::friendJson(qint64 otherId, const QString &status) const
{
    return QJsonObject{{"user", userJson(otherId)},
                       {"status", status},
                       {"presence", presenceOf(otherId)},
                       {"online", isOnline(otherId)}};
}

} // namespace devserver
