/*
 * Registers the HTTP routes for servers, their invites, channels, threads, categories and sidebar
 * layout on the dev server's router. A typical handler reads the body, finds the guild or channel
 * through a lookup that also checks membership, checks rights, changes the shared Store in place,
 * pushes an event to the people concerned and answers with JSON. Bad requests leave through
 * refuse(), which does not come back to the handler, so checks stand before the first change and a
 * refused request leaves the data as it was. The helpers at the top keep the rules several routes
 * share: how positions are numbered, what has to go along with a channel, and when an invite still
 * works. Positions are counted per category, with voice channels apart from the others and threads
 * left out.
 */
#include "dev_admin_util.h"
#include "dev_server.h"

#include <QDateTime>
#include <limits>

namespace devserver {

using namespace util;

namespace {

const QString kGuildNotFound = QStringLiteral("Сервер не найден");
const QString kChannelNotFound = QStringLiteral("Канал не найден");
const QString kCategoryNotFound = QStringLiteral("Категория не найдена");
// Used both for an unknown code and for one that has run out, so the caller gets the same answer
// in either case.
const QString kInviteInvalid = QStringLiteral("Приглашение недействительно или устарело");
// Upper bound for slowmodeSeconds: 21600 seconds is 6 hours. Channels and threads share it.
constexpr int kMaxSlowmode = 21600;

// One category of a new server. The order of the list becomes the channel order, because
// addChannel numbers them as they are added.
struct Blueprint {
    QString category;
    // The kind is stored on the channel as it stands here, so it has to be one the rest of the
    // code compares against: "text" or "voice".
    QList<QPair<QString, QString>> channels; // name, kind
};

// Turns a template key into categories with their channels. There is no failure result: any key
// other than "gaming" or "study" gets the default set, so the caller has to refuse unknown keys
// itself.
QList<Blueprint> templateChannels(const QString &key)
{
    const QString text = QStringLiteral("text");
    const QString voice = QStringLiteral("voice");
    if (key == QLatin1String("gaming"))
        return {
            {QStringLiteral("Информация"),
             {{QStringLiteral("правила"), text}, {QStringLiteral("объявления"), text}}},
            {QStringLiteral("Игры"),
             {{QStringLiteral("общий"), text},
              {QStringLiteral("поиск-команды"), text},
              {QStringLiteral("моменты"), text}}},
            {QStringLiteral("Голосовые комнаты"),
             {{QStringLiteral("Лобби"), voice},
              {QStringLiteral("Команда 1"), voice},
              {QStringLiteral("Команда 2"), voice}}},
        };
    if (key == QLatin1String("study"))
        return {
            {QStringLiteral("Учёба"),
             {{QStringLiteral("общий"), text},
              {QStringLiteral("вопросы"), text},
              {QStringLiteral("материалы"), text}}},
            {QStringLiteral("Голосовые каналы"), {{QStringLiteral("Учебная комната"), voice}}},
        };
    // Reached for "friends", which has no branch of its own.
    return {
        {QStringLiteral("Текстовые каналы"),
         {{QStringLiteral("общий"), text}, {QStringLiteral("мемы"), text}}},
        {QStringLiteral("Голосовые каналы"), {{QStringLiteral("Болталка"), voice}}},
    };
}

// Works out the position and leaves the creation to the store. The returned reference points into
// the store, so it is good only until that channel is erased.
Channel &addChannel(Store &store, Guild &guild, const QString &name, const QString &kind,
                    std::optional<qint64> categoryId)
{
    // Last in its category, counted among its own sort (voice apart from the others).
    const bool isVoice = kind == QLatin1String("voice");
    // Takes the highest position plus one, not the count, so gaps left by deleted channels cause
    // no clashes. With text channels at 0 and 3 and one voice channel at 0, a new text channel
    // gets 4 and a new voice channel gets 1. An empty category starts at 0.
    int position = 0;
    for (qint64 id : guild.channelIds) {
        const Channel &other = store.channels.at(id);
        // Two empty categoryId values compare equal, so uncategorised channels form a group of
        // their own here.
        if (other.kind != QLatin1String("thread") && other.categoryId == categoryId &&
            (other.kind == QLatin1String("voice")) == isVoice)
            position = std::max(position, other.position + 1);
    }
    return store.addChannel(guild, name, kind, categoryId, position);
}

// Drops a channel and everything hanging on it. Voice states in it go without events of
// their own: "channel_delete" tells clients to drop them.
void eraseChannel(Store &store, Guild &guild, qint64 channelId)
{
    // The reference dies with the erase on the last line, so whatever is needed from the channel
    // must be read before that. at() throws if the id is not in the store.
    Channel &channel = store.channels.at(channelId);
    // For a thread, the link from its starter message has to go too, or the message would keep
    // pointing at a channel that no longer exists.
    if (channel.starterMessageId)
        store.threadOfMessage.remove(*channel.starterMessageId);
    // erase() hands back the next iterator, and the loop advances by itself only when nothing was
    // removed. The same pattern is used for the two loops below.
    for (auto it = store.voiceStates.begin(); it != store.voiceStates.end();) {
        if (it->second.channelId == channelId && it->second.guildId == guild.id)
            it = store.voiceStates.erase(it);
        else
            ++it;
    }
    for (auto it = store.mutedChannels.begin(); it != store.mutedChannels.end();) {
        if (it->second == channelId)
            it = store.mutedChannels.erase(it);
        else
            ++it;
    }
    // The key is a pair with the channel id second, so entries for this channel are spread over
    // the container and need a full pass.
    for (auto it = store.lastRead.begin(); it != store.lastRead.end();) {
        if (it->first.second == channelId)
            it = store.lastRead.erase(it);
        else
            ++it;
    }
    // This changes guild.channelIds, so a caller must not call eraseChannel while looping over
    // that list directly; the callers loop over a copy or a collected list.
    guild.channelIds.removeAll(channelId);
    store.channels.erase(channelId);
}

// Threads sit in guild.channelIds next to ordinary channels, so code that numbers, moves or lists
// channels has to tell them apart with this.
bool isThread(const Channel &channel)
{
    return channel.kind == QLatin1String("thread");
}

// Linear search over the guilds; returns nullptr if none matches. The pointer refers to the stored
// guild, so changes through it are kept.
Guild *guildByCode(Store &store, const QString &code)
{
    for (auto &[id, guild] : store.guilds) {
        // An empty code matches nothing, even a guild whose own inviteCode is empty.
        if (!code.isEmpty() && guild.inviteCode == code)
            return &guild;
    }
    return nullptr;
}

// Checks expiry and use count; an unset limit does not restrict. With inviteMaxUses 5 the code
// works while inviteUses is 0 to 4 and stops at 5.
bool inviteUsable(const Guild &guild)
{
    // The expiry moment itself already counts as expired.
    if (guild.inviteExpiresAt && QDateTime::currentDateTimeUtc() >= *guild.inviteExpiresAt)
        return false;
    return !guild.inviteMaxUses || guild.inviteUses < *guild.inviteMaxUses;
}

// Builds one object that serves both as the reply to the caller and as the "guild_update" patch. A
// limit that is not set is sent as an explicit null, so clients can clear an old value.
QJsonObject inviteFields(const Guild &guild)
{
    return QJsonObject{
        {"id", guild.id},
        {"inviteCode", guild.inviteCode},
        {"inviteExpiresAt",
         guild.inviteExpiresAt ? QJsonValue(isoTime(*guild.inviteExpiresAt)) : QJsonValue()},
        {"inviteMaxUses", guild.inviteMaxUses ? QJsonValue(*guild.inviteMaxUses) : QJsonValue()},
        {"inviteUses", guild.inviteUses},
    };
}

// Text channels in the order of the sidebar: uncategorised first, then by category.
QList<const Channel *> textChannelsInOrder(const Store &store, const Guild &guild)
{
    // Gives -1 for a channel without a category, which sorts before position 0, the first
    // category. A categoryId that matches no category of the guild also gets -1.
    const auto categoryRank = [&guild](const Channel *channel) {
        if (!channel->categoryId)
            return -1;
        for (const Category &category : guild.categories) {
            if (category.id == *channel->categoryId)
                return category.position;
        }
        return -1;
    };
    QList<const Channel *> list;
    for (qint64 id : guild.channelIds) {
        const Channel &channel = store.channels.at(id);
        if (channel.kind == QLatin1String("text"))
            list.append(&channel);
    }
    // Compares category rank, then position, then id. The id settles equal positions, so the order
    // does not depend on how channelIds happens to be arranged.
    std::stable_sort(list.begin(), list.end(), [&](const Channel *a, const Channel *b) {
        const int ra = categoryRank(a);
        const int rb = categoryRank(b);
        if (ra != rb)
            return ra < rb;
        if (a->position != b->position)
            return a->position < b->position;
        return a->id < b->id;
    });
    return list;
}

// A server channel or thread the caller can see; conversations have routes of their own.
std::pair<Channel *, Guild *> guildChannel(Store &store, qint64 channelId, qint64 userId)
{
    // An unknown id, a conversation and a guild the caller is not in all end in the same 404, so
    // the answer does not show whether the channel exists. After the check both returned pointers
    // are non-null.
    Channel *channel = store.channel(channelId);
    Guild *guild = channel && !channel->isConversation() ? store.guild(channel->guildId) : nullptr;
    if (!guild || !store.isMember(*guild, userId))
        refuse(404, kChannelNotFound);
    return {channel, guild};
}

// Returns a negative value if the guild has no such category; callers test for that before using
// the result as an index.
qsizetype categoryIndex(const Guild &guild, qint64 categoryId)
{
    return indexOfId(guild.categories, categoryId);
}

} // namespace

// Called to register the routes; the handlers themselves run later, once per request.
void addGuildRoutes(DevServer &server)
{
    // The handlers capture the server and the store by reference and run after this function has
    // returned, so both must outlive the router's use of them.
    Store &store = server.store();
    Router &router = server.router();

    // Servers

    router.add("POST", "/api/guilds", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        const QString name =
            requiredName(body, "name", 100, QStringLiteral("Введите название сервера"));
        // A missing or null template keeps the "friends" default. A value that is not a string
        // becomes an empty string and is refused as unknown.
        const QJsonValue templateValue = body.value("template");
        QString templateKey = QStringLiteral("friends");
        if (!templateValue.isUndefined() && !templateValue.isNull()) {
            templateKey = templateValue.toString();
            if (!QStringList{"friends", "gaming", "study"}.contains(templateKey))
                refuse(400, QStringLiteral("Неизвестный шаблон сервера"));
        }

        // Built locally and moved into the store when complete. The owner is entered as a member
        // as well, since lookups and pushes go by membership.
        Guild guild;
        guild.id = store.ids.next();
        guild.name = name;
        guild.ownerId = call.userId;
        guild.inviteCode = newInviteCode(store);
        guild.members[call.userId] = Member{call.userId, {}};
        // From here on work with stored: guild has been moved from. std::move is only a cast, so
        // guild.id is still intact when it is used as the key.
        Guild &stored = store.guilds[guild.id] = std::move(guild);
        int categoryPosition = 0;
        // The category is appended before its channels are added, and each channel's position
        // comes from addChannel, which sees those already created. For "gaming" the three voice
        // channels get 0, 1 and 2.
        for (const Blueprint &blueprint : templateChannels(templateKey)) {
            const Category category{store.ids.next(), blueprint.category, categoryPosition++};
            stored.categories.append(category);
            for (const auto &[channelName, kind] : blueprint.channels)
                addChannel(store, stored, channelName, kind, category.id);
        }

        // Built only after the template is laid out, so that the creator's event and the reply are
        // made from the finished guild.
        const QJsonObject detail = store.guildDetailJson(stored, call.userId);
        server.push(call.userId, event("guild_create", {{"guild", detail}}));
        return jsonReply(detail);
    });

    router.add("DELETE", "/api/guilds/{}", [&server, &store](Call &call) {
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        if (guild.ownerId != call.userId)
            refuse(403, QStringLiteral("Удалить сервер может только владелец"));
        // Copied because guild is a dangling reference once the store has erased it.
        const qint64 guildId = guild.id;
        // Sent first, while the guild and its member list still exist to be addressed.
        server.pushToGuild(guild,
                           event("guild_delete", {{"guildId", guildId}, {"reason", "deleted"}}));
        // Iterates over a copy because eraseChannel removes ids from guild.channelIds. Threads are
        // in the same list, so they are cleaned up here too.
        for (qint64 channelId : QList<qint64>(guild.channelIds))
            eraseChannel(store, guild, channelId);
        // Per-user settings are keyed by user id and guild id and live outside the guild, so
        // erasing the guild would leave them behind.
        for (auto it = store.guildSettings.begin(); it != store.guildSettings.end();) {
            if (it->first.second == guildId)
                it = store.guildSettings.erase(it);
            else
                ++it;
        }
        std::erase_if(store.auditLog,
                      [guildId](const AuditEntry &entry) { return entry.guildId == guildId; });
        store.guilds.erase(guildId);
        return emptyReply();
    });

    router.add("POST", "/api/guilds/{}/leave", [&server, &store](Call &call) {
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        // Keeps the rule that a guild's owner is also a member. The owner's way out is the DELETE
        // route above.
        if (guild.ownerId == call.userId)
            refuse(400, QStringLiteral("Владелец не может покинуть свой сервер — его можно "
                                       "только удалить"));
        removeMember(server, guild, call.userId, QStringLiteral("left"));
        return emptyReply();
    });

    router.add("PATCH", "/api/guilds/{}", [&server, &store](Call &call) {
        const QJsonObject body = optionalBody(call);
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::ManageServer);

        // Each field is optional: absent means leave alone. All are read and checked before the
        // first one is applied, so a bad welcomeMessage cannot leave a new name half saved.
        std::optional<QString> name;
        if (body.contains("name"))
            name = requiredName(body, "name", 100, QStringLiteral("Введите название сервера"));
        // The outer optional says whether the field was sent, the inner one holds the new value.
        // An explicit null gives a set outer and an empty inner optional, which clears the icon.
        std::optional<std::optional<QString>> icon;
        if (body.contains("iconId")) {
            const QJsonValue value = body.value("iconId");
            icon = value.isNull() ? std::optional<QString>() : knownFile(store, value);
        }
        std::optional<QString> welcome;
        if (body.contains("welcomeMessage")) {
            const QJsonValue value = body.value("welcomeMessage");
            if (!value.isNull() && !value.isString())
                refuse(400, badRequest());
            // Null turns into an empty string here and so clears the greeting. The length is
            // measured after trimming, in UTF-16 units as QString counts them.
            welcome = value.toString().trimmed();
            if (welcome->size() > 500)
                refuse(400, QStringLiteral("Приветствие длиннее 500 символов"));
        }

        // Reads guild.name at the moment of the call, so the entries written after a rename carry
        // the new name; the old one is kept in the details.
        const auto audit = [&](const QJsonObject &details) {
            store.audit(guild.id, call.userId, QStringLiteral("guild_update"),
                        QStringLiteral("guild"), guild.id, guild.name, details);
        };
        // Collects only what really changed, next to the id that tells clients which server is
        // meant.
        QJsonObject patch{{"id", guild.id}};
        if (name && *name != guild.name) {
            const QString oldName = guild.name;
            guild.name = *name;
            audit({{"oldName", oldName}, {"name", guild.name}});
            patch.insert("name", guild.name);
        }
        if (icon && *icon != guild.iconId) {
            guild.iconId = *icon;
            audit({{"icon", guild.iconId.has_value()}});
            patch.insert("iconId", guild.iconId ? QJsonValue(*guild.iconId) : QJsonValue());
        }
        if (welcome && *welcome != guild.welcomeMessage) {
            guild.welcomeMessage = *welcome;
            audit({{"welcomeMessage", true}});
            patch.insert("welcomeMessage", guild.welcomeMessage);
        }
        // The id is always in the patch, so a size above 1 means at least one field changed.
        // Sending the current values again produces neither an event nor an audit entry.
        if (patch.size() > 1)
            server.pushToGuild(guild, event("guild_update", {{"guild", patch}}));
        return jsonReply(store.guildSummaryJson(guild, call.userId));
    });

    router.add("PUT", "/api/guilds/{}/settings", [&server, &store](Call &call) {
        const QJsonObject body = optionalBody(call);
        const Guild &guild = memberGuild(store, call.id(0), call.userId);
        // Three layers: defaults, then what the user saved before, then the fields of this
        // request. Sending only "muted" therefore keeps the saved "notify".
        QJsonObject settings{{"notify", "mentions"}, {"muted", false}};
        const auto stored = store.guildSettings.find({call.userId, guild.id});
        if (stored != store.guildSettings.end())
            settings = stored->second;
        if (body.contains("notify")) {
            const QString notify = body.value("notify").toString();
            if (!QStringList{"all", "mentions", "none"}.contains(notify))
                refuse(400, badRequest());
            settings.insert("notify", notify);
        }
        if (body.contains("muted"))
            settings.insert("muted", requiredBool(body, "muted"));
        // Written only after both fields have passed their checks. Settings belong to one user in
        // one guild, so the event goes to the caller alone.
        store.guildSettings[{call.userId, guild.id}] = settings;
        server.push(call.userId,
                    event("guild_settings", {{"guildId", guild.id}, {"settings", settings}}));
        return jsonReply(settings);
    });

    // Invites

    router.add("POST", "/api/guilds/{}/invite", [&server, &store](Call &call) {
        const QJsonObject body = optionalBody(call);
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::ManageServer);
        // Zero, or leaving the field out, means no expiry; maxUses below works the same way. The
        // upper bound is 24 * 365 = 8760 hours.
        const qint64 hours = body.contains("expiresInHours")
                                 ? requiredNumber(body, "expiresInHours", 0, 24 * 365)
                                 : 0;
        const qint64 maxUses =
            body.contains("maxUses") ? requiredNumber(body, "maxUses", 0, 100000) : 0;

        // A guild has a single code, so the new one replaces the old, which guildByCode no longer
        // finds. The counter restarts with it, or uses of the old code would count against the new
        // limit.
        guild.inviteCode = newInviteCode(store);
        guild.inviteUses = 0;
        // For 24 hours this adds 86400 seconds to the current UTC time, the same clock
        // inviteUsable compares with.
        guild.inviteExpiresAt =
            hours > 0
                ? std::optional<QDateTime>(QDateTime::currentDateTimeUtc().addSecs(hours * 3600))
                : std::nullopt;
        guild.inviteMaxUses = maxUses > 0 ? std::optional<int>(int(maxUses)) : std::nullopt;
        store.audit(guild.id, call.userId, QStringLiteral("invite_regenerate"),
                    QStringLiteral("guild"), guild.id, guild.name,
                    {{"expiresInHours", hours}, {"maxUses", maxUses}});
        const QJsonObject fields = inviteFields(guild);
        server.pushToGuild(guild, event("guild_update", {{"guild", fields}}));
        return jsonReply(fields);
    });

    // A preview for someone who may not have joined yet: it looks at neither the caller nor their
    // membership, and does not count as a use.
    router.add("GET", "/api/invites/{}", [&store](Call &call) {
        const Guild *guild = guildByCode(store, call.args.value(0));
        if (!guild || !inviteUsable(*guild))
            refuse(404, kInviteInvalid);
        QJsonArray roles;
        QList<const Role *> offered;
        for (const Role &role : guild->roles) {
            // The same condition decides in the POST route which roles are granted. Change both
            // together, or the preview will offer roles that joining then ignores.
            if (role.selfAssignable && role.permissions == 0)
                offered.append(&role);
        }
        // Highest position first; roles with equal positions keep their order in the guild.
        std::stable_sort(offered.begin(), offered.end(),
                         [](const Role *a, const Role *b) { return a->position > b->position; });
        for (const Role *role : offered)
            roles.append(store.roleJson(*guild, *role));
        QJsonArray channels;
        for (const Channel *channel : textChannelsInOrder(store, *guild))
            channels.append(QJsonObject{{"id", channel->id}, {"name", channel->name}});
        return jsonReply(QJsonObject{
            {"guildId", guild->id},
            {"name", guild->name},
            {"memberCount", static_cast<qint64>(guild->members.size())},
            {"welcomeMessage", guild->welcomeMessage},
            {"roles", roles},
            {"channels", channels},
        });
    });

    router.add("POST", "/api/invites/{}", [&server, &store](Call &call) {
        const QJsonObject body = optionalBody(call);
        const QJsonValue roleIds = body.value("roleIds");
        // Missing and null are both accepted and later read as an empty array, meaning no roles
        // were chosen.
        if (!roleIds.isUndefined() && !roleIds.isNull() && !roleIds.isArray())
            refuse(400, badRequest());
        Guild *found = guildByCode(store, call.args.value(0));
        if (!found)
            refuse(404, kInviteInvalid);
        Guild &guild = *found;
        // A member following the code again just gets the server, whatever the code's state.
        if (store.isMember(guild, call.userId))
            return jsonReply(store.guildDetailJson(guild, call.userId));
        // Checked only for newcomers, after the membership test, so an expired or used-up code
        // still lets a member in.
        if (!inviteUsable(guild))
            refuse(404, kInviteInvalid);
        if (guild.bans.count(call.userId))
            refuse(403, QStringLiteral("Вы заблокированы на этом сервере"));

        // Only roles offered for self-choice are granted; anything else asked for is ignored.
        QList<qint64> granted;
        // Entries that are not whole positive numbers, unknown ids and repeats are skipped without
        // an error. Asking for [7, 7, 99] when only role 7 is on offer grants just 7.
        for (const QJsonValue &value : roleIds.toArray()) {
            const auto id = wholeNumber(value, 1, std::numeric_limits<qint64>::max());
            const qsizetype index = id ? indexOfId(guild.roles, *id) : -1;
            if (index >= 0 && guild.roles[index].selfAssignable &&
                guild.roles[index].permissions == 0 && !granted.contains(*id))
                granted.append(*id);
        }
        // The member is stored and the use counted before any JSON is built, so that the replies
        // and events below describe the state after joining.
        guild.members[call.userId] = Member{call.userId, granted};
        guild.inviteUses += 1;

        const QJsonObject detail = store.guildDetailJson(guild, call.userId);
        server.push(call.userId, event("guild_create", {{"guild", detail}}));
        const QJsonObject joined =
            event("member_join",
                  {{"guildId", guild.id}, {"member", store.memberJson(&guild, call.userId)}});
        const QJsonObject uses =
            event("guild_update",
                  {{"guild", QJsonObject{{"id", guild.id}, {"inviteUses", guild.inviteUses}}}});
        // The two events are built once and shared by everyone else. The newcomer is skipped,
        // having already received the whole server in "guild_create".
        for (const auto &[userId, member] : guild.members) {
            if (userId == call.userId)
                continue;
            server.push(userId, joined);
            server.push(userId, uses);
        }
        return jsonReply(detail);
    });

    // Channels

    router.add("POST", "/api/guilds/{}/channels", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::ManageChannels);
        const QString name =
            requiredName(body, "name", 100, QStringLiteral("Введите название канала"));
        // A missing kind, or one that is not a string, counts as "text". "thread" is refused
        // below, so threads cannot be made through this route.
        const QString kind = body.value("kind").toString(QStringLiteral("text"));
        if (kind != QLatin1String("text") && kind != QLatin1String("voice"))
            refuse(400, QStringLiteral("Неизвестный тип канала"));
        std::optional<qint64> categoryId;
        const QJsonValue category = body.value("categoryId");
        if (!category.isUndefined() && !category.isNull()) {
            // The id must belong to this guild's own categories; a category of another server is
            // refused just like an invented one.
            categoryId = wholeNumber(category, 1, std::numeric_limits<qint64>::max());
            if (!categoryId || categoryIndex(guild, *categoryId) < 0)
                refuse(400, kCategoryNotFound);
        }

        const Channel &channel = addChannel(store, guild, name, kind, categoryId);
        store.audit(guild.id, call.userId, QStringLiteral("channel_create"),
                    QStringLiteral("channel"), channel.id, channel.name, {{"kind", kind}});
        // channelJson takes the user id, so the event is built separately for each recipient
        // instead of being shared.
        pushPerMember(server, guild, [&](qint64 userId) {
            return event("channel_create", {{"channel", store.channelJson(channel, userId)}});
        });
        return jsonReply(store.channelJson(channel, call.userId));
    });

    // Serves both channels and threads. The fields are checked once, then the two kinds part ways,
    // with different rights and different events.
    router.add("PATCH", "/api/channels/{}", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        auto [channel, guild] = guildChannel(store, call.id(0), call.userId);
        std::optional<QString> name;
        if (body.contains("name"))
            name = requiredName(body, "name", 100, QStringLiteral("Введите название канала"));
        std::optional<int> slowmode;
        if (body.contains("slowmodeSeconds"))
            slowmode = int(requiredNumber(body, "slowmodeSeconds", 0, kMaxSlowmode));

        if (isThread(*channel)) {
            // A thread is renamed by whoever started it or by moderators.
            const bool mayEdit =
                channel->creatorId == call.userId ||
                hasRight(store, *guild, call.userId,
                         qint64(Permission::ManageChannels) | qint64(Permission::ManageMessages));
            // Slow mode needs ManageChannels even from the person who started the thread. Both
            // rules are tested before either field is set, so a request mixing an allowed rename
            // with a forbidden slow mode changes nothing.
            if (!mayEdit || (slowmode && !hasRight(store, *guild, call.userId,
                                                   qint64(Permission::ManageChannels))))
                refuse(403, noRights());
            if (name)
                channel->name = *name;
            if (slowmode)
                channel->slowmodeSeconds = *slowmode;
            const Channel &thread = *channel;
            pushPerMember(server, *guild, [&](qint64 userId) {
                return event("thread_update", {{"thread", store.channelJson(thread, userId)}});
            });
            return jsonReply(store.channelJson(thread, call.userId));
        }

        requireRight(store, *guild, call.userId, Permission::ManageChannels);
        // For channels, name and slow mode get an audit entry each when they differ from the
        // current value, but share one event. If nothing changed, the caller just gets the current
        // state back.
        bool changed = false;
        if (name && *name != channel->name) {
            const QString oldName = channel->name;
            channel->name = *name;
            store.audit(guild->id, call.userId, QStringLiteral("channel_update"),
                        QStringLiteral("channel"), channel->id, channel->name,
                        {{"oldName", oldName}});
            changed = true;
        }
        if (slowmode && *slowmode != channel->slowmodeSeconds) {
            channel->slowmodeSeconds = *slowmode;
            store.audit(guild->id, call.userId, QStringLiteral("channel_update"),
                        QStringLiteral("channel"), channel->id, channel->name,
                        {{"slowmode", *slowmode}});
            changed = true;
        }
        const Channel &updated = *channel;
        if (changed) {
            pushPerMember(server, *guild, [&](qint64 userId) {
                return event("channel_update", {{"channel", store.channelJson(updated, userId)}});
            });
        }
        return jsonReply(store.channelJson(updated, call.userId));
    });

    router.add("DELETE", "/api/channels/{}", [&server, &store](Call &call) {
        auto [channel, guild] = guildChannel(store, call.id(0), call.userId);
        // Copied with the other ids because the channel is gone by the time the events are built.
        const qint64 guildId = guild->id;
        if (isThread(*channel)) {
            const bool mayDelete =
                channel->creatorId == call.userId ||
                hasRight(store, *guild, call.userId,
                         qint64(Permission::ManageChannels) | qint64(Permission::ManageMessages));
            if (!mayDelete)
                refuse(403, noRights());
            const qint64 threadId = channel->id;
            // Logged before erasing, since the entry takes its name from the channel.
            store.audit(guildId, call.userId, QStringLiteral("thread_delete"),
                        QStringLiteral("thread"), threadId, channel->name);
            eraseChannel(store, *guild, threadId);
            server.pushToGuild(
                *guild, event("thread_delete", {{"guildId", guildId}, {"threadId", threadId}}));
            return emptyReply();
        }

        requireRight(store, *guild, call.userId, Permission::ManageChannels);
        const qint64 channelId = channel->id;
        store.audit(guildId, call.userId, QStringLiteral("channel_delete"),
                    QStringLiteral("channel"), channelId, channel->name, {{"kind", channel->kind}});
        // Threads of the channel go with it.
        QList<qint64> threads;
        // The ids are collected first because eraseChannel shortens guild->channelIds, which would
        // break this loop.
        for (qint64 id : guild->channelIds) {
            const Channel &other = store.channels.at(id);
            if (isThread(other) && other.parentId == channelId)
                threads.append(id);
        }
        // Clients hear of each thread before the parent channel, so they are not left holding
        // threads of a channel that has already gone.
        for (qint64 threadId : threads) {
            eraseChannel(store, *guild, threadId);
            server.pushToGuild(
                *guild, event("thread_delete", {{"guildId", guildId}, {"threadId", threadId}}));
        }
        eraseChannel(store, *guild, channelId);
        server.pushToGuild(
            *guild, event("channel_delete", {{"guildId", guildId}, {"channelId", channelId}}));
        return emptyReply();
    });

    router.add("PUT", "/api/channels/{}/settings", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        const Channel *channel = store.channel(call.id(0));
        // Uses canSee instead of guildChannel, which turns conversations away, so muting is not
        // limited to server channels.
        if (!channel || !store.canSee(*channel, call.userId))
            refuse(404, kChannelNotFound);
        const bool muted = requiredBool(body, "muted");
        // Muted channels form a set of user and channel pairs, so muting twice or unmuting a
        // channel that was not muted does no harm.
        if (muted)
            store.mutedChannels.insert({call.userId, channel->id});
        else
            store.mutedChannels.erase({call.userId, channel->id});
        const QJsonObject payload{{"channelId", channel->id}, {"muted", muted}};
        server.push(call.userId, event("channel_settings", payload));
        return jsonReply(payload);
    });

    // Categories and layout

    router.add("POST", "/api/guilds/{}/categories", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::ManageChannels);
        const QString name =
            requiredName(body, "name", 100, QStringLiteral("Введите название категории"));
        // One past the highest position, so the new category comes last even if deletions have
        // left gaps; the first one gets 0.
        int position = 0;
        for (const Category &category : guild.categories)
            position = std::max(position, category.position + 1);
        const Category category{store.ids.next(), name, position};
        guild.categories.append(category);
        store.audit(guild.id, call.userId, QStringLiteral("category_create"),
                    QStringLiteral("category"), category.id, category.name);
        server.pushToGuild(guild, layoutEvent(store, guild));
        return jsonReply(categoryJson(guild, category));
    });

    // Category routes carry no guild id, so the guild is found by asking which one holds the
    // category. The handlers below keep their own copy of this lambda, because the local one is
    // gone when they run.
    const auto categoryGuild = [&store](Call &call, qint64 categoryId) -> Guild & {
        return memberGuildOf(store, call.userId, kCategoryNotFound, [categoryId](const Guild &g) {
            return categoryIndex(g, categoryId) >= 0;
        });
    };

    router.add("PATCH", "/api/categories/{}", [&server, &store, categoryGuild](Call &call) {
        const QJsonObject body = call.object();
        const qint64 categoryId = call.id(0);
        Guild &guild = categoryGuild(call, categoryId);
        requireRight(store, guild, call.userId, Permission::ManageChannels);
        const QString name =
            requiredName(body, "name", 100, QStringLiteral("Введите название категории"));
        // The index cannot be negative here, as categoryGuild picked this guild for containing the
        // category. The reference stays good as long as the list is not added to or removed from.
        Category &category = guild.categories[categoryIndex(guild, categoryId)];
        if (category.name != name) {
            const QString oldName = category.name;
            category.name = name;
            store.audit(guild.id, call.userId, QStringLiteral("category_update"),
                        QStringLiteral("category"), category.id, category.name,
                        {{"oldName", oldName}});
            server.pushToGuild(guild, layoutEvent(store, guild));
        }
        return jsonReply(categoryJson(guild, category));
    });

    router.add("DELETE", "/api/categories/{}", [&server, &store, categoryGuild](Call &call) {
        const qint64 categoryId = call.id(0);
        Guild &guild = categoryGuild(call, categoryId);
        requireRight(store, guild, call.userId, Permission::ManageChannels);
        // takeAt removes the category and hands over its value, which is still needed for the
        // audit entry.
        const Category category = guild.categories.takeAt(categoryIndex(guild, categoryId));
        // Its channels join the uncategorised ones, after them, keeping their order.
        int nextText = 0;
        int nextVoice = 0;
        // The pass below only collects. An uncategorised channel may come later in channelIds than
        // one being moved, so the first free positions are known only once the loop has finished.
        QList<Channel *> moved;
        for (qint64 id : guild.channelIds) {
            Channel &channel = store.channels.at(id);
            if (isThread(channel))
                continue;
            // Voice and the other channels have separate counters, matching how addChannel numbers
            // them.
            int &next = channel.kind == QLatin1String("voice") ? nextVoice : nextText;
            if (!channel.categoryId)
                next = std::max(next, channel.position + 1);
            else if (*channel.categoryId == categoryId)
                moved.append(&channel);
        }
        std::stable_sort(moved.begin(), moved.end(), [](const Channel *a, const Channel *b) {
            return a->position < b->position;
        });
        // With uncategorised text channels at 0 and 1, and the deleted category holding text at 0
        // and 1 and voice at 0, the text channels become 2 and 3; the voice channel stays at 0 if
        // no uncategorised voice channel exists.
        for (Channel *channel : moved) {
            channel->categoryId.reset();
            channel->position = channel->kind == QLatin1String("voice") ? nextVoice++ : nextText++;
        }
        store.audit(guild.id, call.userId, QStringLiteral("category_delete"),
                    QStringLiteral("category"), category.id, category.name);
        server.pushToGuild(guild, layoutEvent(store, guild));
        return emptyReply();
    });

    router.add("PUT", "/api/guilds/{}/layout", [&server, &store](Call &call) {
        const QJsonObject body = call.object();
        Guild &guild = memberGuild(store, call.id(0), call.userId);
        requireRight(store, guild, call.userId, Permission::ManageChannels);

        // Everything is checked before anything moves.
        QList<qint64> order;
        if (body.contains("categories")) {
            if (!body.value("categories").isArray())
                refuse(400, badRequest());
            for (const QJsonValue &value : body.value("categories").toArray()) {
                const auto id = wholeNumber(value, 1, std::numeric_limits<qint64>::max());
                // A repeated id is refused too, as one category cannot take two places.
                if (!id || categoryIndex(guild, *id) < 0 || order.contains(*id))
                    refuse(400, kCategoryNotFound);
                order.append(*id);
            }
        }
        // A checked change waiting to be applied. The pointer stays valid because no channel is
        // added or erased before the moves are carried out.
        struct Move {
            Channel *channel;
            std::optional<qint64> categoryId;
            int position;
        };
        QList<Move> moves;
        if (body.contains("channels")) {
            if (!body.value("channels").isArray())
                refuse(400, badRequest());
            for (const QJsonValue &value : body.value("channels").toArray()) {
                const QJsonObject item = value.toObject();
                const auto id =
                    wholeNumber(item.value("id"), 1, std::numeric_limits<qint64>::max());
                Channel *channel =
                    id && guild.channelIds.contains(*id) ? store.channel(*id) : nullptr;
                // toObject gives an empty object for anything else, hence the isObject test.
                // Threads cannot be moved on their own.
                if (!value.isObject() || !channel || isThread(*channel))
                    refuse(400, kChannelNotFound);
                std::optional<qint64> categoryId;
                const QJsonValue category = item.value("categoryId");
                // Leaving categoryId out means the same as null: the channel becomes
                // uncategorised. A client that only changes a position must therefore send the
                // current category along.
                if (!category.isNull() && !category.isUndefined()) {
                    categoryId = wholeNumber(category, 1, std::numeric_limits<qint64>::max());
                    if (!categoryId || categoryIndex(guild, *categoryId) < 0)
                        refuse(400, kCategoryNotFound);
                }
                // Positions are taken as sent, with no renumbering or check for clashes, so the
                // client has to send consistent numbers for the channels it shifts.
                const auto position = wholeNumber(item.value("position"), 0, 100000);
                if (!position)
                    refuse(400, badRequest());
                moves.append({channel, categoryId, int(*position)});
            }
        }

        if (!order.isEmpty()) {
            // Listed categories take 0, 1, 2, ...; any left out follow in their old order.
            int next = 0;
            // With A, B, C, D at 0 to 3 and the order [C, A], C gets 0 and A gets 1, then B and D
            // are numbered 2 and 3, which gives C, A, B, D.
            for (qint64 id : order)
                guild.categories[categoryIndex(guild, id)].position = next++;
            sortCategories(guild);
            for (Category &category : guild.categories) {
                if (!order.contains(category.id))
                    category.position = next++;
            }
            // Sorted again because a category left out may have shared a position with a listed
            // one, as B and A both had 1 in that example, until the loop above renumbered it.
            sortCategories(guild);
        }
        // If a channel was listed twice, its last entry wins.
        for (const Move &move : moves) {
            move.channel->categoryId = move.categoryId;
            move.channel->position = move.position;
        }
        server.pushToGuild(guild, layoutEvent(store, guild));
        return emptyReply();
    });
}

} // namespace devserver
