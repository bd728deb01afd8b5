/*
 * Handles the social side of the API: the caller's own profile and password, friendships, and
 * conversations between two people or a small group. Handlers that write check the request first,
 * then change the shared Store, then push events to the users concerned and answer the caller.
 * Friendships are stored twice, once from each side, and both entries have to change together.
 * Routes on an existing conversation go through groupOf(), which also checks that the caller
 * belongs to it. refuse() is relied on not to return, as the code after it uses what was just
 * checked.
 */
#include "dev_admin_util.h"
#include "dev_server.h"

#include <limits>
#include <set>

namespace devserver {

using namespace util;

namespace {

const QString kUserNotFound = QStringLiteral("Пользователь не найден");
const QString kConversationNotFound = QStringLiteral("Беседа не найдена");
constexpr int kMaxGroupSize = 10; // the owner and nine more
const QStringList kStatuses{"online", "idle", "dnd", "invisible"};

// Reads the relation as a sees it: "friend", "outgoing", "incoming", or an empty string when there
// is none. After a asks b, the call for (a, b) gives outgoing and for (b, a) incoming.
QString friendStatus(const Store &store, qint64 a, qint64 b)
{
    const auto mine = store.friendships.find(a);
    if (mine == store.friendships.end())
        return {};
    const auto it = mine->second.find(b);
    return it == mine->second.end() ? QString() : it->second;
}

// Call it after both stored sides are updated, since the statuses are read back from the store.
// Each user gets the other as the friend, with the status seen from their own side.
void pushFriendship(DevServer &server, qint64 a, qint64 b)
{
    Store &store = server.store();
    server.push(
        a, event("friend_update", {{"friend", store.friendJson(b, friendStatus(store, a, b))}}));
    server.push(
        b, event("friend_update", {{"friend", store.friendJson(a, friendStatus(store, b, a))}}));
}

// A missing channel, one that is not a conversation and one the caller is not in give the same
// 404, so outsiders do not learn which ids are in use.
Channel &conversationOf(Store &store, qint64 channelId, qint64 userId)
{
    Channel *channel = store.channel(channelId);
    if (!channel || !channel->isConversation() || !channel->memberIds.contains(userId))
        refuse(404, kConversationNotFound);
    return *channel;
}

Channel &groupOf(Store &store, qint64 channelId, qint64 userId)
{
    Channel &channel = conversationOf(store, channelId, userId);
    if (channel.kind != QLatin1String("group"))
        refuse(400, QStringLiteral("Это можно сделать только в группе"));
    return channel;
}

// The JSON is built anew for each member, because conversationJson() takes the user it is meant
// for. Someone just removed from memberIds is not reached and needs a separate event.
void pushConversation(DevServer &server, const Channel &channel)
{
    for (qint64 userId : channel.memberIds)
        server.push(userId,
                    event("dm_update", {{"dm", server.store().conversationJson(channel, userId)}}));
}

} // namespace

void addSocialRoutes(DevServer &server)
{
    Store &store = server.store();
    Router &router = server.router();

    // Profile, status and password

    router.add("PATCH", "/api/me", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        User &me = *store.user(call.userId);

        // The fields are parsed and checked into optionals before the first one is stored, so a
        // refused request leaves the account as it was. An empty optional means the field was not
        // sent and keeps its value.
        std::optional<QString> displayName;
        if (body.contains("displayName")) {
            displayName = body.value("displayName").toString().trimmed();
            if (!body.value("displayName").isString() || displayName->isEmpty())
                refuse(400, QStringLiteral("Введите отображаемое имя"));
            if (displayName->size() > 32)
                refuse(400, QStringLiteral("Отображаемое имя длиннее 32 символов"));
        }
        std::optional<int> avatarColor;
        if (body.contains("avatarColor"))
            avatarColor = int(requiredNumber(body, "avatarColor", 0, 0xFFFFFF));
        // The outer optional tells whether the field was sent, the inner one whether it holds a
        // file: null in the request clears the avatar, a missing key leaves it alone.
        std::optional<std::optional<QString>> avatarId;
        if (body.contains("avatarId")) {
            const QJsonValue value = body.value("avatarId");
            avatarId = value.isNull() ? std::optional<QString>() : knownFile(store, value);
        }
        std::optional<QString> status;
        if (body.contains("status")) {
            status = body.value("status").toString();
            if (!kStatuses.contains(*status))
                refuse(400, QStringLiteral("Неизвестный статус"));
        }
        std::optional<std::optional<QString>> customStatus;
        if (body.contains("customStatus")) {
            const QJsonValue value = body.value("customStatus");
            if (!value.isNull() && !value.isString())
                refuse(400, badRequest());
            // null becomes empty text here, so null, "" and blanks all clear the custom status.
            const QString text = value.toString().trimmed();
            if (text.size() > 128)
                refuse(400, QStringLiteral("Статус длиннее 128 символов"));
            customStatus = text.isEmpty() ? std::optional<QString>() : text;
        }

        // The copy lets the code below announce real changes only: sending the current values
        // again pushes nothing.
        const User before = me;
        if (displayName)
            me.displayName = *displayName;
        if (avatarColor)
            me.avatarColor = *avatarColor;
        if (avatarId)
            me.avatarId = *avatarId;
        if (customStatus)
            me.customStatus = *customStatus;
        if (status)
            me.status = *status;

        const bool userChanged =
            before.displayName != me.displayName || before.avatarColor != me.avatarColor ||
            before.avatarId != me.avatarId || before.customStatus != me.customStatus;
        if (userChanged) {
            // Everyone who shows this user somewhere: servers, conversations, friend lists.
            const QJsonObject update = event("user_update", {{"user", store.userJson(me)}});
            for (qint64 userId : server.presenceAudience(me.id))
                server.push(userId, update);
        }
        if (before.status != me.status)
            server.pushPresence(me.id);
        return jsonReply(store.meJson(me));
    });

    router.add("POST", "/api/me/password", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        const QJsonValue current = body.value("currentPassword");
        const QJsonValue next = body.value("newPassword");
        if (!current.isString() || !next.isString())
            refuse(400, badRequest());
        User &me = *store.user(call.userId);
        if (!store.checkPassword(me, current.toString()))
            refuse(403, QStringLiteral("Неверный текущий пароль"));
        if (next.toString().size() < 6)
            refuse(400, QStringLiteral("Новый пароль должен быть не короче 6 символов"));
        store.setPassword(me, next.toString());
        // Every session made with the old password ends, its open sockets included; the
        // caller goes on with the new token (its socket reconnects with it).
        server.revokeSessions(me.id);
        // Opened after revokeSessions(), which would otherwise end this new session along with the
        // old ones.
        return jsonReply(QJsonObject{{"token", store.openSession(me.id)}});
    });

    router.add("GET", "/api/users/{}", [&store](Call &call) {
        const User *user = store.user(call.id(0));
        if (!user)
            refuse(404, kUserNotFound);
        QJsonArray mutual;
        // Only guilds that both people belong to are named, so the caller learns of no others.
        for (const auto &[id, guild] : store.guilds) {
            if (store.isMember(guild, user->id) && store.isMember(guild, call.userId))
                mutual.append(QJsonObject{{"id", guild.id}, {"name", guild.name}});
        }
        return jsonReply(QJsonObject{{"user", store.userJson(*user)}, {"mutualGuilds", mutual}});
    });

    // Friends

    router.add("POST", "/api/friends", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        const User *other = nullptr;
        // userId takes precedence when both keys are sent: a bad or unknown id is refused without
        // trying the username.
        if (body.contains("userId")) {
            const auto id =
                wholeNumber(body.value("userId"), 1, std::numeric_limits<qint64>::max());
            other = id ? store.user(*id) : nullptr;
            if (!other)
                refuse(404, kUserNotFound);
        } else {
            const QString username = body.value("username").toString().trimmed();
            if (username.isEmpty())
                refuse(400, QStringLiteral("Введите логин"));
            other = store.userByName(username);
            if (!other)
                refuse(404, QStringLiteral("Пользователь «%1» не найден").arg(username));
        }
        const qint64 otherId = other->id;
        if (otherId == call.userId)
            refuse(400, QStringLiteral("Нельзя добавить в друзья самого себя"));

        const QString status = friendStatus(store, call.userId, otherId);
        if (status == QLatin1String("friend"))
            refuse(409, QStringLiteral("Вы уже друзья"));
        if (status == QLatin1String("outgoing"))
            refuse(409, QStringLiteral("Заявка уже отправлена"));
        if (status == QLatin1String("incoming")) {
            // They asked first: asking back is accepting.
            store.friendships[call.userId][otherId] = QStringLiteral("friend");
            store.friendships[otherId][call.userId] = QStringLiteral("friend");
        } else {
            // If user 3 asks user 8, the store holds outgoing under 3 and incoming under 8. When 8
            // then asks 3, the branch above finds incoming and makes both sides friend.
            store.friendships[call.userId][otherId] = QStringLiteral("outgoing");
            store.friendships[otherId][call.userId] = QStringLiteral("incoming");
        }
        pushFriendship(server, call.userId, otherId);
        return jsonReply(store.friendJson(otherId, friendStatus(store, call.userId, otherId)));
    });

    // Accepting twice succeeds, but only the first time pushes events. An outgoing request is
    // answered with 404, so the sender cannot accept it for the other person.
    router.add("PUT", "/api/friends/{}", [&server, &store](Call &call) {
        const qint64 otherId = call.id(0);
        const QString status = friendStatus(store, call.userId, otherId);
        if (status == QLatin1String("incoming")) {
            store.friendships[call.userId][otherId] = QStringLiteral("friend");
            store.friendships[otherId][call.userId] = QStringLiteral("friend");
            pushFriendship(server, call.userId, otherId);
        } else if (status != QLatin1String("friend")) {
            refuse(404, QStringLiteral("Заявка в друзья не найдена"));
        }
        return jsonReply(store.friendJson(otherId, QStringLiteral("friend")));
    });

    // Any existing relation can be removed this way: ending a friendship, declining an incoming
    // request or withdrawing an outgoing one. Both sides go at once, and each user is told the
    // other's id.
    router.add("DELETE", "/api/friends/{}", [&server, &store](Call &call) {
        const qint64 otherId = call.id(0);
        if (friendStatus(store, call.userId, otherId).isEmpty())
            refuse(404, QStringLiteral("Такого друга или заявки нет"));
        store.friendships[call.userId].erase(otherId);
        store.friendships[otherId].erase(call.userId);
        server.push(call.userId, event("friend_remove", {{"userId", otherId}}));
        server.push(otherId, event("friend_remove", {{"userId", call.userId}}));
        return emptyReply();
    });

    // Conversations

    router.add("POST", "/api/dms", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        if (!body.value("userIds").isArray())
            refuse(400, badRequest());
        // Starts with the caller and skips repeats, so for caller 4 the list [7, 7, 4] gives two
        // people and a "dm", and [4] alone is refused below.
        QList<qint64> people{call.userId};
        for (const QJsonValue &value : body.value("userIds").toArray()) {
            const auto id = wholeNumber(value, 1, std::numeric_limits<qint64>::max());
            if (!id || !store.user(*id))
                refuse(404, kUserNotFound);
            if (!people.contains(*id))
                people.append(*id);
        }
        if (people.size() < 2)
            refuse(400, QStringLiteral("Выберите собеседника"));
        if (people.size() > kMaxGroupSize)
            refuse(
                400,
                QStringLiteral("В группе может быть не больше %1 участников").arg(kMaxGroupSize));
        const QString kind = people.size() == 2 ? QStringLiteral("dm") : QStringLiteral("group");
        // Compared as sets, so the order of members does not matter and an existing conversation
        // is returned instead of a second one. The kind must match too: a group shrunk to two
        // people is not taken for their dm.
        const std::set<qint64> wanted(people.begin(), people.end());
        for (const auto &[id, channel] : store.channels) {
            if (channel.isConversation() && channel.kind == kind &&
                std::set<qint64>(channel.memberIds.begin(), channel.memberIds.end()) == wanted)
                return jsonReply(store.conversationJson(channel, call.userId));
        }

        Channel channel;
        channel.id = store.ids.next();
        channel.kind = kind;
        channel.memberIds = people;
        if (kind == QLatin1String("group"))
            channel.ownerId = call.userId;
        // stored refers to the element inside the store; the local channel has been moved from and
        // must not be used after this.
        const Channel &stored = store.channels[channel.id] = std::move(channel);
        pushConversation(server, stored);
        return jsonReply(store.conversationJson(stored, call.userId));
    });

    // Any member may add someone, not just the owner. Adding a person already inside succeeds
    // without events, even when the group is full.
    router.add("PUT", "/api/dms/{}/members/{}", [&server, &store](Call &call) {
        Channel &group = groupOf(store, call.id(0), call.userId);
        const User *user = store.user(call.id(1));
        if (!user)
            refuse(404, kUserNotFound);
        if (!group.memberIds.contains(user->id)) {
            if (group.memberIds.size() >= kMaxGroupSize)
                refuse(400, QStringLiteral("В группе может быть не больше %1 участников")
                                .arg(kMaxGroupSize));
            group.memberIds.append(user->id);
            pushConversation(server, group);
        }
        return jsonReply(store.conversationJson(group, call.userId));
    });

    router.add("DELETE", "/api/dms/{}/members/me", [&server, &store](Call &call) {
        Channel &group = groupOf(store, call.id(0), call.userId);
        // Kept apart because group refers into store.channels and is dead once the last member's
        // departure erases it.
        const qint64 groupId = group.id;
        group.memberIds.removeAll(call.userId);
        // Ownership passes to the first person left: with members 4, 9, 12 and owner 4, user 9
        // takes over. The last one to leave clears it.
        if (group.ownerId == call.userId)
            group.ownerId = group.memberIds.isEmpty()
                                ? std::nullopt
                                : std::optional<qint64>(group.memberIds.first());
        store.mutedChannels.erase({call.userId, groupId});
        store.lastRead.erase({call.userId, groupId});
        const auto voice = store.voiceStates.find(call.userId);
        // guildId 0 marks a call in a conversation. The answer is kept in a bool, as the iterator
        // is invalid after the erase below.
        const bool wasInCall = voice != store.voiceStates.end() && voice->second.guildId == 0 &&
                               voice->second.channelId == groupId;
        if (wasInCall)
            store.voiceStates.erase(voice);

        // The leaver is no longer in memberIds, so the pushes further down do not reach them.
        server.push(call.userId, event("dm_remove", {{"channelId", groupId}}));
        if (group.memberIds.isEmpty()) {
            store.channels.erase(groupId);
            return emptyReply();
        }
        if (wasInCall)
            server.pushToChannel(
                group, event("voice_leave",
                             {{"guildId", 0}, {"channelId", groupId}, {"userId", call.userId}}));
        pushConversation(server, group);
        return emptyReply();
    });

    router.add("PATCH", "/api/dms/{}", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        Channel &group = groupOf(store, call.id(0), call.userId);
        // null or blanks clear the name, while a missing key reads as undefined, which is neither
        // null nor text, and is refused.
        const QJsonValue value = body.value("name");
        if (!value.isString() && !value.isNull())
            refuse(400, badRequest());
        const QString name = value.toString().trimmed();
        if (name.size() > 100)
            refuse(400, QStringLiteral("Название длиннее 100 символов"));
        if (name != group.name) {
            group.name = name;
            pushConversation(server, group);
        }
        return jsonReply(store.conversationJson(group, call.userId));
    });
}

} // namespace devserver
