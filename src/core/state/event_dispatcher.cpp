/*
 * Applies the service's realtime events to the local records. The dispatcher looks up an event's
 * type in a table of static handlers; the one found decodes the fields, changes records or
 * histories or calls the host, and returns whether a notify is still due. Unless the type is
 * listed as leaving the selection alone, the host then gets the chance to open a selection that
 * moved. Handlers tend to decode before they change a record, so that an unreadable event is
 * dropped whole. Standard exceptions are logged and do not reach the caller.
 */
#include "state/event_dispatcher.h"

#include "log_text.h"
#include "records/decode.h"
#include "state/alert_policy.h"
#include "state/histories.h"
#include "state/record_store.h"

#include <QHash>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QSet>
#include <algorithm>

Q_LOGGING_CATEGORY(lcEvents, "orvell.events")

namespace orvell {

namespace {

// What the dispatcher does once a handler has run.
enum class After { notify, quiet };

using Parts = EventDispatcher::Parts;

// Holds no state of its own: the handlers are static functions of one signature, so the table can
// store plain pointers, and what they work on comes in through `Parts`. A handler returns `quiet`
// when there is nothing to show yet or the host call it made takes care of notifying, and `notify`
// otherwise.
class Handlers {
public:
    using Handler = After (*)(Parts &, const QJsonObject &);

    // The frequent events that never add or remove a server, channel, thread or conversation:
    // after them the selection cannot have moved, so the look-up is skipped.
    static bool keepsSelection(const QString &type)
    {
        // Built once, on the first call. Leaving a type out costs one needless look-up, but
        // listing one whose handler can remove a channel or server would leave a moved selection
        // unopened.
        static const QSet<QString> types{
            QStringLiteral("message_create"), QStringLiteral("message_update"),
            QStringLiteral("message_delete"), QStringLiteral("pins_update"),
            QStringLiteral("reaction_add"),   QStringLiteral("reaction_remove"),
            QStringLiteral("typing"),         QStringLiteral("presence"),
            QStringLiteral("user_update"),    QStringLiteral("friend_update"),
            QStringLiteral("friend_remove"),  QStringLiteral("voice_state"),
            QStringLiteral("voice_leave"),    QStringLiteral("soundboard_play")};
        return types.contains(type);
    }

    static const QHash<QString, Handler> &table()
    {
        // A type needs an entry here to have any effect on the records; for others the dispatcher
        // only notifies. Creating and updating a thread share one handler, which adds or updates
        // according to what is already held.
        static const QHash<QString, Handler> handlers{
            {QStringLiteral("hello"), hello},
            {QStringLiteral("message_create"), messageCreate},
            {QStringLiteral("message_update"), messageUpdate},
            {QStringLiteral("message_delete"), messageDelete},
            {QStringLiteral("pins_update"), pinsUpdate},
            {QStringLiteral("reaction_add"), reactionAdd},
            {QStringLiteral("reaction_remove"), reactionRemove},
            {QStringLiteral("typing"), typing},
            {QStringLiteral("presence"), presence},
            {QStringLiteral("user_update"), userUpdate},
            {QStringLiteral("friend_update"), friendUpdate},
            {QStringLiteral("friend_remove"), friendRemove},
            {QStringLiteral("dm_update"), dmUpdate},
            {QStringLiteral("dm_remove"), dmRemove},
            {QStringLiteral("guild_create"), guildCreate},
            {QStringLiteral("guild_update"), guildUpdate},
            {QStringLiteral("guild_refresh"), guildRefresh},
            {QStringLiteral("guild_layout"), guildLayout},
            {QStringLiteral("roles_update"), rolesUpdate},
            {QStringLiteral("member_roles"), memberRoles},
            {QStringLiteral("guild_emojis"), guildEmojis},
            {QStringLiteral("guild_stickers"), guildStickers},
            {QStringLiteral("guild_sounds"), guildSounds},
            {QStringLiteral("soundboard_play"), soundboardPlay},
            {QStringLiteral("guild_settings"), guildSettings},
            {QStringLiteral("channel_settings"), channelSettings},
            {QStringLiteral("guild_delete"), guildDelete},
            {QStringLiteral("member_join"), memberJoin},
            {QStringLiteral("member_leave"), memberLeave},
            {QStringLiteral("thread_create"), threadUpsert},
            {QStringLiteral("thread_update"), threadUpsert},
            {QStringLiteral("thread_delete"), threadDelete},
            {QStringLiteral("channel_create"), channelCreate},
            {QStringLiteral("channel_update"), channelUpdate},
            {QStringLiteral("channel_delete"), channelDelete},
            {QStringLiteral("voice_state"), voiceState},
            {QStringLiteral("voice_leave"), voiceLeave},
        };
        return handlers;
    }

private:
    static qint64 id(const QJsonObject &event, const char *key)
    {
        return field::integer(event, key);
    }

    static After hello(Parts &state, const QJsonObject &)
    {
        // A new connection may have missed events, so the records are brought up to date by a
        // resync; nothing has changed yet, hence no notify.
        state.host.startResync();
        return After::quiet;
    }

    // Messages ----------------------------------------------------------------------------------

    static After messageCreate(Parts &state, const QJsonObject &event)
    {
        state.host.applyEventMessage(field::record<Message>(event, "message"));
        return After::quiet; // applying notifies
    }

    static After messageUpdate(Parts &state, const QJsonObject &event)
    {
        Message message = field::record<Message>(event, "message");
        const ChannelMessagesPtr history = state.histories.find(message.channelId);
        // This points into the history's own list, so it may be read only until the message is
        // replaced below.
        const Message *loaded = history ? history->byId(message.id) : nullptr;
        if (!loaded)
            return After::notify;
        // Compared before the replacement overwrites the old text. An update that leaves the text
        // alone, such as one changing other fields, does not flash the message.
        const bool textChanged = loaded->content != message.content;
        // Both ids are copied out because the message is moved into the history before the flash
        // needs them.
        const qint64 channelId = message.channelId;
        const qint64 messageId = message.id;
        history->replace(std::move(message));
        if (textChanged)
            state.host.flashMessage(channelId, messageId);
        return After::notify;
    }

    static After messageDelete(Parts &state, const QJsonObject &event)
    {
        const qint64 channelId = id(event, "channelId");
        const qint64 messageId = id(event, "messageId");
        // Done whether or not the message is loaded in the history, since the pins are kept apart
        // from it.
        state.histories.unpin(channelId, messageId);
        // The host's answer decides who notifies: on true the dispatcher stays quiet, on false it
        // notifies itself.
        return state.host.removeWithAnimation(channelId, messageId) ? After::quiet : After::notify;
    }

    static After pinsUpdate(Parts &state, const QJsonObject &event)
    {
        // The handler takes only the channel from the event, so the pins held for it are forgotten
        // rather than patched.
        state.histories.forgetPins(id(event, "channelId"));
        return After::notify;
    }

    static After reaction(Parts &state, const QJsonObject &event, bool add)
    {
        // All fields are read before the check for the user's own reaction, so a malformed event
        // is rejected whoever it is about.
        const qint64 channelId = id(event, "channelId");
        const qint64 messageId = id(event, "messageId");
        const qint64 userId = id(event, "userId");
        const QString emoji = field::text(event, "emoji");
        // The user's own reactions were applied when they were made.
        if (state.records.me() && userId == state.records.me()->id)
            return After::quiet;
        state.host.applyReaction(channelId, messageId, userId, emoji, add);
        return After::quiet; // applying notifies
    }
    static After reactionAdd(Parts &state, const QJsonObject &event)
    {
        return reaction(state, event, true);
    }
    static After reactionRemove(Parts &state, const QJsonObject &event)
    {
        return reaction(state, event, false);
    }

    // People ------------------------------------------------------------------------------------

    static After typing(Parts &state, const QJsonObject &event)
    {
        const qint64 channelId = id(event, "channelId");
        state.host.noteTyping(channelId, id(event, "userId"));
        return After::notify;
    }

    static After presence(Parts &state, const QJsonObject &event)
    {
        const qint64 userId = id(event, "userId");
        const Presence value =
            parsePresence(event.value(QLatin1String("status")), field::flag(event, "online"));
        // Only users the mirror knows: any other id would stay in the map for good.
        if (!state.records.user(userId))
            return After::notify;
        state.records.setMemberPresence(userId, value);
        return After::notify;
    }

    static After userUpdate(Parts &state, const QJsonObject &event)
    {
        state.records.updateUser(field::record<User>(event, "user"));
        return After::notify;
    }

    static After friendUpdate(Parts &state, const QJsonObject &event)
    {
        Friend entry = field::record<Friend>(event, "friend");
        // Status and name are read now because the entry is moved into the records two lines down.
        const bool incoming = entry.status == QLatin1String("incoming");
        const QString name = entry.user.displayName;
        const bool hadEntry = state.records.upsertFriend(std::move(entry));
        // Only a request not seen before raises the alert. The first incoming entry for a user
        // finds nothing stored and alerts; a repeat of it finds the stored entry and stays silent,
        // as does an entry with another status.
        const bool request = incoming && !hadEntry;
        if (request)
            state.alerts.friendRequest(name);
        return After::notify;
    }

    static After friendRemove(Parts &state, const QJsonObject &event)
    {
        const qint64 userId = id(event, "userId");
        state.records.removeFriend(userId);
        return After::notify;
    }

    static After dmUpdate(Parts &state, const QJsonObject &event)
    {
        Channel dm = Channel::decodeConversation(event.value(QLatin1String("dm")));
        // Kept because the conversation is moved away next. The store must hold the new version
        // before the call alert is checked, as the check is given only the id.
        const qint64 dmId = dm.id;
        state.host.upsertDm(std::move(dm));
        state.alerts.updateIncomingCall(dmId);
        return After::notify;
    }

    static After dmRemove(Parts &state, const QJsonObject &event)
    {
        state.host.removeDm(id(event, "channelId"));
        return After::quiet; // removing notifies
    }

    // Servers -----------------------------------------------------------------------------------

    static QJsonObject detailOf(const QJsonObject &event)
    {
        const QJsonObject detail = field::object(event.value(QLatin1String("guild")));
        // The value is dropped: the read is there for its check, so that a detail without a usable
        // id is rejected before it is applied.
        field::integer(detail, "id");
        return detail;
    }

    static After guildCreate(Parts &state, const QJsonObject &event)
    {
        state.host.upsertGuildDetail(detailOf(event));
        state.host.notify();
        return After::notify;
    }

    static After guildUpdate(Parts &state, const QJsonObject &event)
    {
        const QJsonObject detail = detailOf(event);
        // Updates a held server only; unlike the create event, this one does not add an unknown
        // server.
        if (const GuildPtr guild = state.records.guild(field::integer(detail, "id"))) {
            guild->applyDetail(detail);
            state.host.detailApplied(*guild);
        }
        return After::notify;
    }

    static After guildRefresh(Parts &state, const QJsonObject &event)
    {
        state.host.startGuildRefresh(id(event, "guildId"));
        return After::notify;
    }

    // Works in two stages: the whole event is decoded into local lists first, and only then are
    // the server's categories and channels changed. One bad channel entry therefore rejects the
    // layout before anything has moved.
    static After guildLayout(Parts &state, const QJsonObject &event)
    {
        const qint64 guildId = id(event, "guildId");
        QList<Category> categories = field::requiredRecords<Category>(event, "categories");
        struct Move {
            qint64 id;
            std::optional<qint64> categoryId;
            int position;
            // Empty when the event gives no string for the name; the channel then keeps the name
            // it has.
            std::optional<QString> name;
        };
        QList<Move> moves;
        const QJsonArray channels = field::array(event, "channels", true);
        for (qsizetype i = 0; i < channels.size(); ++i) {
            try {
                const QJsonObject item = field::object(channels.at(i));
                const QJsonValue name = item.value(QLatin1String("name"));
                moves.append({field::integer(item, "id"),
                              field::optionalInteger(item, "categoryId"),
                              field::integer<int>(item, "position"),
                              name.isString() ? std::optional(name.toString()) : std::nullopt});
            } catch (const DecodeError &error) {
                // Adds the element's place in the array to the error, so that the log tells which
                // channel entry was bad.
                throw error.nestedIn(field::elementPath("channels", i));
            }
        }
        const GuildPtr guild = state.records.guild(guildId);
        if (!guild)
            return After::notify;
        // The list order is the display order, so it must follow the positions: entries sent with
        // positions 2, 0, 1 are stored as 0, 1, 2. Equal positions keep the order they were sent
        // in.
        std::stable_sort(
            categories.begin(), categories.end(),
            [](const Category &a, const Category &b) { return a.position < b.position; });
        guild->categories = std::move(categories);
        state.records.markChannelList(guildId);
        for (const Move &move : std::as_const(moves)) {
            // Channels in the event that are not held here are skipped. The others are changed in
            // place, so whoever shares the record sees the new place.
            const ChannelPtr channel = guild->channel(move.id);
            if (!channel)
                continue;
            // An empty category is a real value here: it takes the channel out of its category.
            channel->categoryId = move.categoryId;
            channel->position = move.position;
            if (move.name)
                channel->name = *move.name;
        }
        return After::notify;
    }

    static After rolesUpdate(Parts &state, const QJsonObject &event)
    {
        const qint64 guildId = id(event, "guildId");
        // Decoded before the server is looked up, so a malformed list is reported even for a
        // server that is not held.
        QList<Role> roles = field::requiredRecords<Role>(event, "roles");
        if (const GuildPtr guild = state.records.guild(guildId)) {
            guild->roles = std::move(roles);
            state.records.markGuild(guildId);
            // Members refer to roles by id, so what is shown for them can change although no
            // member record did.
            state.records.markMembers(guildId);
            // The user's own permissions may have changed with them.
            state.host.startGuildRefresh(guildId);
        }
        return After::notify;
    }

    static After memberRoles(Parts &state, const QJsonObject &event)
    {
        const qint64 guildId = id(event, "guildId");
        const qint64 userId = id(event, "userId");
        QList<qint64> roleIds = field::requiredIntegers(event, "roleIds");
        const GuildPtr guild = state.records.guild(guildId);
        if (!guild)
            return After::notify;
        // The member may not be in the map. Searching rather than indexing keeps an unknown user
        // from being added as an empty member.
        if (const auto it = guild->members.find(userId); it != guild->members.end()) {
            it->second.roleIds = std::move(roleIds);
            state.records.markMembers(guildId);
        }
        // Stands outside the member check, so the user's own role change starts a refresh even
        // when their member entry is not held.
        if (state.records.me() && state.records.me()->id == userId)
            state.host.startGuildRefresh(guildId);
        return After::notify;
    }

    // One body for the server's lists of different record types: the pointer to member picks the
    // list and also fixes `T`, so the caller only has to pair it with the right key. The list is
    // replaced whole, so an item absent from the event is gone and an empty array clears the list.
    template <typename T>
    static After replaceList(Parts &state, const QJsonObject &event, const char *key,
                             QList<T> Guild::*member)
    {
        const qint64 guildId = id(event, "guildId");
        QList<T> items = field::requiredRecords<T>(event, key);
        if (const GuildPtr guild = state.records.guild(guildId)) {
            (*guild).*member = std::move(items);
            state.records.markGuild(guildId);
        }
        return After::notify;
    }
    static After guildEmojis(Parts &state, const QJsonObject &event)
    {
        return replaceList(state, event, "emojis", &Guild::emojis);
    }
    static After guildStickers(Parts &state, const QJsonObject &event)
    {
        return replaceList(state, event, "stickers", &Guild::stickers);
    }
    static After guildSounds(Parts &state, const QJsonObject &event)
    {
        return replaceList(state, event, "sounds", &Guild::sounds);
    }

    static After soundboardPlay(Parts &state, const QJsonObject &event)
    {
        // Passed on as it came; no record changes, so there is nothing to notify about.
        state.host.voiceEvent(event);
        return After::quiet;
    }

    static After guildSettings(Parts &state, const QJsonObject &event)
    {
        const qint64 guildId = id(event, "guildId");
        const QJsonObject settings = field::object(event.value(QLatin1String("settings")));
        // Checked on a copy, so that a bad value cannot leave half the settings applied.
        Guild probe;
        // Throws on a bad value while the stored server is still untouched, and does so for a
        // server that is not held too. The probe itself is thrown away.
        probe.applySettings(settings);
        if (const GuildPtr guild = state.records.guild(guildId)) {
            guild->applySettings(settings);
            state.records.markGuild(guildId);
        }
        return After::notify;
    }

    static After channelSettings(Parts &state, const QJsonObject &event)
    {
        const qint64 channelId = id(event, "channelId");
        if (const ChannelPtr channel = state.records.channel(channelId)) {
            channel->muted = field::flag(event, "muted");
            state.records.markChannel(channelId);
        }
        return After::notify;
    }

    static After guildDelete(Parts &state, const QJsonObject &event)
    {
        const qint64 guildId = id(event, "guildId");
        state.host.loseGuild(guildId, field::textOr(event, "reason"));
        return After::quiet; // losing notifies
    }

    static After memberJoin(Parts &state, const QJsonObject &event)
    {
        const qint64 guildId = id(event, "guildId");
        Member member = field::record<Member>(event, "member");
        // A server the mirror does not hold keeps no member, so no presence either.
        if (const GuildPtr guild = state.records.guild(guildId)) {
            // Must come before the next line, which moves the member into the map.
            state.records.rememberMember(guildId, member);
            // The key is still readable here: std::move is only a cast, and the member is emptied
            // by the assignment, after the map has been indexed. A user who joins again replaces
            // their old entry.
            guild->members[member.user.id] = std::move(member);
            state.records.markMembers(guildId);
        }
        return After::notify;
    }

    static After memberLeave(Parts &state, const QJsonObject &event)
    {
        const qint64 guildId = id(event, "guildId");
        const qint64 userId = id(event, "userId");
        if (const GuildPtr guild = state.records.guild(guildId)) {
            guild->members.erase(userId);
            // Someone who leaves the server also leaves its calls. The erase gives the number of
            // entries removed, so voice is marked only if they were in one.
            if (guild->voiceStates.erase(userId) > 0)
                state.records.markVoice(guildId);
            state.records.markMembers(guildId);
        }
        return After::notify;
    }

    // Channels and threads ----------------------------------------------------------------------

    static After threadUpsert(Parts &state, const QJsonObject &event)
    {
        Channel thread = Channel::decode(event.value(QLatin1String("thread")));
        const GuildPtr guild = state.records.guild(thread.guildId);
        // `channels` is empty until the server's channel list has been loaded; without a list
        // there is nothing to add the thread to.
        if (!guild || !guild->channels)
            return After::notify;
        if (const ChannelPtr existing = guild->channel(thread.id)) {
            // Updated in place rather than swapped for the new object, because others may hold the
            // shared record.
            existing->applyThread(thread);
            state.records.markChannel(existing->id);
            state.records.markChannelList(guild->id);
        } else {
            guild->channels->append(std::make_shared<Channel>(std::move(thread)));
            state.records.reindexChannels(*guild);
        }
        return After::notify;
    }

    static After threadDelete(Parts &state, const QJsonObject &event)
    {
        const qint64 guildId = id(event, "guildId");
        const qint64 threadId = id(event, "threadId");
        // Dropped first and without conditions, so the history goes even when the server or its
        // channel list is not held.
        state.histories.drop(threadId);
        const GuildPtr guild = state.records.guild(guildId);
        if (!guild || !guild->channels)
            return After::notify;
        // Fetched before the removal, as the host needs the parent's id afterwards; the shared
        // pointer keeps the record alive until then.
        const ChannelPtr thread = guild->channel(threadId);
        guild->channels->removeIf([threadId](const ChannelPtr &c) { return c->id == threadId; });
        state.records.reindexChannels(*guild);
        // Reported only if the thread was in the list, so a repeated delete does not report it
        // again.
        if (thread)
            state.host.threadRemoved(guildId, threadId, thread->parentId);
        return After::notify;
    }

    static After channelCreate(Parts &state, const QJsonObject &event)
    {
        Channel channel = Channel::decode(event.value(QLatin1String("channel")));
        const GuildPtr guild = state.records.guild(channel.guildId);
        // A channel already in the list is left as it is, so the same event arriving twice adds
        // one entry.
        if (guild && guild->channels && !guild->channel(channel.id)) {
            guild->channels->append(std::make_shared<Channel>(std::move(channel)));
            state.records.reindexChannels(*guild);
        }
        return After::notify;
    }

    static After channelUpdate(Parts &state, const QJsonObject &event)
    {
        const Channel update = Channel::decode(event.value(QLatin1String("channel")));
        if (const ChannelPtr channel = state.records.serverChannel(update.id)) {
            // Only the name and the slow mode are taken from the event; the other fields of the
            // stored channel stay as they were.
            channel->name = update.name;
            channel->slowmodeSeconds = update.slowmodeSeconds;
            state.records.markChannel(update.id);
        }
        return After::notify;
    }

    static After channelDelete(Parts &state, const QJsonObject &event)
    {
        const qint64 guildId = id(event, "guildId");
        const qint64 channelId = id(event, "channelId");
        if (const GuildPtr guild = state.records.guild(guildId)) {
            if (guild->channels) {
                guild->channels->removeIf(
                    [channelId](const ChannelPtr &c) { return c->id == channelId; });
                state.records.reindexChannels(*guild);
            }
            // Nobody can stay in a deleted channel's call. With users 1 and 2 in channel 5 and
            // user 3 in channel 6, deleting 5 erases two entries and marks voice; deleting a
            // channel without callers leaves voice unmarked.
            if (std::erase_if(guild->voiceStates, [channelId](const auto &entry) {
                    return entry.second.channelId == channelId;
                }) > 0)
                state.records.markVoice(guildId);
        }
        state.histories.drop(channelId);
        // Sent on after the records changed, so the voice side finds the channel already gone if
        // it looks.
        state.host.voiceEvent(event);
        return After::notify;
    }

    // Voice -------------------------------------------------------------------------------------

    struct Removed {
        // A copy of the entry as it was before its removal.
        VoiceState state;
        // Set only when the entry came from a conversation; empty means it was in a server.
        std::optional<qint64> conversationId;
    };

    // A user is in at most one call: their entry in the first map that has one.
    static std::optional<Removed> takeVoiceState(Parts &state, qint64 userId)
    {
        // Servers are searched before conversations, and the search ends at the first hit. The
        // const view keeps the Qt list from making a copy of itself during the loop.
        for (const GuildPtr &guild : std::as_const(state.records.guilds())) {
            // Taking the node out removes the entry and still leaves its value readable, with one
            // look-up.
            if (auto node = guild->voiceStates.extract(userId)) {
                state.records.markVoice(guild->id);
                return Removed{node.mapped(), std::nullopt};
            }
        }
        for (const ChannelPtr &dm : std::as_const(state.records.dms())) {
            if (auto node = dm->voiceStates.extract(userId)) {
                // Voice marks use the conversation's id here and the server's id above.
                state.records.markVoice(dm->id);
                return Removed{node.mapped(), dm->id};
            }
        }
        return std::nullopt;
    }

    static After voiceState(Parts &state, const QJsonObject &event)
    {
        const VoiceState voice = field::record<VoiceState>(event, "state");
        // The old entry is taken out before the new one is stored; the other way round the search
        // could find the entry just written. This runs for a change within the same call too,
        // where the user is removed and put back.
        const std::optional<Removed> previous = takeVoiceState(state, voice.userId);
        // A server id of 0 stands for a conversation's call, which is then found by its channel
        // id.
        if (voice.guildId != 0) {
            if (const GuildPtr guild = state.records.guild(voice.guildId)) {
                guild->voiceStates[voice.userId] = voice;
                state.records.markVoice(voice.guildId);
            }
        } else if (const ChannelPtr dm = state.records.dm(voice.channelId)) {
            dm->voiceStates[voice.userId] = voice;
            state.alerts.updateIncomingCall(dm->id);
        }
        // Leaving a conversation's call for another may end the ringing there.
        if (previous && previous->conversationId &&
            !(voice.guildId == 0 && voice.channelId == *previous->conversationId))
            state.alerts.updateIncomingCall(*previous->conversationId);
        // Counts as joining only when the channel differs from the previous one. A user in channel
        // 5 whose new state still says 5 has merely changed a setting and nothing is passed on; a
        // state saying 6, or no earlier entry, passes on a copy of the event with `joined` added.
        if (!previous || previous->state.channelId != voice.channelId) {
            QJsonObject joined = event;
            joined.insert(QStringLiteral("joined"), true);
            state.host.voiceEvent(joined);
        }
        return After::notify;
    }

    static After voiceLeave(Parts &state, const QJsonObject &event)
    {
        const qint64 guildId = id(event, "guildId");
        const qint64 channelId = id(event, "channelId");
        const qint64 userId = id(event, "userId");
        // Filled only if an entry was really taken out, which decides below whether the voice side
        // hears of it.
        std::optional<VoiceState> removed;
        if (guildId != 0) {
            if (const GuildPtr guild = state.records.guild(guildId)) {
                if (auto node = guild->voiceStates.extract(userId)) {
                    removed = node.mapped();
                    state.records.markVoice(guildId);
                }
            }
        } else if (const ChannelPtr dm = state.records.dm(channelId)) {
            if (auto node = dm->voiceStates.extract(userId))
                removed = node.mapped();
            // Checked after the user is out of the map, so that a call which has just emptied can
            // stop ringing.
            state.alerts.updateIncomingCall(dm->id);
        }
        if (removed) {
            QJsonObject left = event;
            // The channel is taken from the removed entry, since in a server the user is found by
            // id alone, without comparing the event's channel. The event itself is const, hence
            // the copy.
            left.insert(QStringLiteral("channelId"), removed->channelId);
            state.host.voiceEvent(left);
        }
        return After::notify;
    }
};

} // namespace

EventDispatcher::EventDispatcher(Host &host, RecordStore &records, Histories &histories,
                                 AlertPolicy &alerts)
    : m_parts{host, records, histories, alerts}
{}

void EventDispatcher::dispatch(const QJsonObject &event)
{
    // A missing type, or one that is not a string, becomes an empty string, which has no table
    // entry and so ends in a plain notify.
    const QString type = event.value(QLatin1String("type")).toString();
    const auto &table = Handlers::table();
    const auto handler = table.constFind(type);
    if (handler == table.constEnd()) {
        m_parts.host.notify();
        return;
    }
    // A handler that throws also skips the selection check and the notify. The decoding error is
    // caught first so that it is logged as a rejected event, apart from other failures.
    try {
        const After after = (*handler)(m_parts, event);
        // A server, channel or thread that went away may have moved the selection.
        const bool opened = !Handlers::keepsSelection(type) && m_parts.host.openSelectedIfMoved();
        // A quiet handler still leads to a notify when the selection moved and another channel was
        // opened.
        if (after == After::notify || opened)
            m_parts.host.notify();
    } catch (const DecodeError &error) {
        qCWarning(lcEvents).noquote()
            << "event" << logText(type) << "rejected:" << logText(QString::fromUtf8(error.what()));
    } catch (const std::exception &error) {
        qCWarning(lcEvents).noquote()
            << "event" << logText(type) << "failed:" << logText(QString::fromUtf8(error.what()));
    }
}

} // namespace orvell
