#include "state/record_store.h"

#include "records/counts.h"

#include <algorithm>

namespace orvell {

void RecordStore::setMe(std::optional<User> me)
{
    m_me = std::move(me);
    if (m_me) {
        remember(*m_me);
        markUser(m_me->id);
    }
    m_changes.session = true;
}

void RecordStore::setMyStatus(const QString &status)
{
    if (m_myStatus == status)
        return;
    m_myStatus = status;
    m_changes.session = true;
    if (m_me)
        markUser(m_me->id);
}

ChannelPtr RecordStore::channel(qint64 channelId) const
{
    if (ChannelPtr channel = m_channelIndex.value(channelId))
        return channel;
    return m_dmIndex.value(channelId);
}

const User *RecordStore::user(qint64 userId) const
{
    if (m_me && m_me->id == userId)
        return &*m_me;
    const auto it = m_users.constFind(userId);
    return it == m_users.constEnd() ? nullptr : &*it;
}

// Servers -------------------------------------------------------------------------------------

void RecordStore::indexGuild(const GuildPtr &guild)
{
    m_guildIndex.insert(guild->id, guild);
    reindexChannels(*guild);
    rememberMembers(*guild);
    m_staleGuildTotals.insert(guild->id);
}

void RecordStore::unindexChannels(qint64 guildId)
{
    for (qint64 channelId : m_channelsOfGuild.take(guildId))
        m_channelIndex.remove(channelId);
}

void RecordStore::reindexChannels(const Guild &guild)
{
    unindexChannels(guild.id);
    if (guild.channels) {
        QList<qint64> &ids = m_channelsOfGuild[guild.id];
        ids.reserve(guild.channels->size());
        for (const ChannelPtr &channel : *guild.channels) {
            m_channelIndex.insert(channel->id, channel);
            ids.append(channel->id);
        }
    }
    markChannelList(guild.id);
    markGuild(guild.id); // its unread and mention marks follow its channels
    m_staleGuildTotals.insert(guild.id);
}

void RecordStore::rememberMembers(const Guild &guild)
{
    for (const auto &[userId, member] : guild.members)
        rememberMember(guild.id, member);
    markMembers(guild.id);
}

void RecordStore::rememberMember(qint64 placeId, const Member &member)
{
    if (!m_placesOfUser.contains(member.user.id, placeId))
        m_placesOfUser.insert(member.user.id, placeId);
    remember(member.user);
    m_presences.insert(member.user.id, member.presence);
}

void RecordStore::remember(const User &user)
{
    m_users.insert(user.id, user);
}

void RecordStore::setGuilds(QList<GuildPtr> guilds)
{
    m_guildIndex.clear();
    m_channelIndex.clear();
    m_channelsOfGuild.clear();
    m_guildMentions.clear();
    m_guilds = std::move(guilds);
    for (const GuildPtr &guild : std::as_const(m_guilds))
        indexGuild(guild);
    m_changes.guildList = true;
    m_allTotalsStale = true;
}

void RecordStore::addGuild(GuildPtr guild)
{
    indexGuild(guild);
    m_guilds.append(std::move(guild));
    m_changes.guildList = true;
}

GuildPtr RecordStore::takeGuild(qint64 guildId)
{
    GuildPtr guild = m_guildIndex.take(guildId);
    if (!guild)
        return nullptr;
    m_guilds.removeAll(guild);
    unindexChannels(guildId);
    m_guildMentions.remove(guildId);
    m_staleGuildTotals.remove(guildId);
    m_changes.guildList = true;
    return guild;
}

// Conversations ---------------------------------------------------------------------------------

void RecordStore::setDms(QList<ChannelPtr> conversations)
{
    m_dms = std::move(conversations);
    m_dmIndex.clear();
    for (const ChannelPtr &dm : std::as_const(m_dms)) {
        m_dmIndex.insert(dm->id, dm);
        for (const Member &member : std::as_const(dm->dmMembers))
            rememberMember(dm->id, member);
    }
    sortDms();
    m_changes.conversationList = true;
}

void RecordStore::upsertDm(Channel conversation)
{
    for (const Member &member : std::as_const(conversation.dmMembers))
        rememberMember(conversation.id, member);
    const qint64 id = conversation.id;
    if (const ChannelPtr existing = dm(id)) {
        // A late copy never unreads a conversation.
        if (existing->lastReadId.value_or(0) > conversation.lastReadId.value_or(0))
            conversation.lastReadId = existing->lastReadId;
        *existing = std::move(conversation);
    } else {
        auto added = std::make_shared<Channel>(std::move(conversation));
        m_dmIndex.insert(id, added);
        m_dms.append(std::move(added));
        m_changes.conversationList = true;
    }
    markChannel(id);
    markMembers(id);
    markVoice(id);
    sortDms();
}

bool RecordStore::removeDm(qint64 conversationId)
{
    const ChannelPtr dm = m_dmIndex.take(conversationId);
    if (!dm)
        return false;
    m_dms.removeAll(dm);
    m_changes.conversationList = true;
    return true;
}

void RecordStore::sortDms()
{
    const auto newerFirst = [](const ChannelPtr &a, const ChannelPtr &b) {
        return a->lastMessageId.value_or(0) > b->lastMessageId.value_or(0);
    };
    // Nearly always already in order: a message moves one conversation.
    if (std::is_sorted(m_dms.begin(), m_dms.end(), newerFirst))
        return;
    std::stable_sort(m_dms.begin(), m_dms.end(), newerFirst);
    m_changes.conversationList = true;
}

// Friends and people ------------------------------------------------------------------------------

void RecordStore::setFriends(QList<Friend> friends)
{
    m_friends = std::move(friends);
    for (const Friend &entry : std::as_const(m_friends)) {
        remember(entry.user);
        if (entry.status == QLatin1String("friend"))
            m_presences.insert(entry.user.id, entry.presence);
    }
    m_changes.friends = true;
}

bool RecordStore::upsertFriend(Friend entry)
{
    const qint64 userId = entry.user.id;
    const bool had =
        m_friends.removeIf([userId](const Friend &f) { return f.user.id == userId; }) > 0;
    remember(entry.user);
    if (entry.status == QLatin1String("friend"))
        setPresence(userId, entry.presence);
    m_friends.append(std::move(entry));
    m_changes.friends = true;
    markUser(userId);
    return had;
}

void RecordStore::removeFriend(qint64 userId)
{
    if (m_friends.removeIf([userId](const Friend &f) { return f.user.id == userId; }) > 0)
        m_changes.friends = true;
}

void RecordStore::setPresence(qint64 userId, Presence presence)
{
    m_presences.insert(userId, presence);
    markUser(userId);
}

void RecordStore::updateUser(const User &user)
{
    if (m_me && m_me->id == user.id) {
        m_me = user;
        m_changes.session = true;
    }
    remember(user);
    markUser(user.id);
    for (const GuildPtr &guild : std::as_const(m_guilds)) {
        const auto it = guild->members.find(user.id);
        if (it != guild->members.end())
            it->second.user = user;
    }
    for (const ChannelPtr &dm : std::as_const(m_dms)) {
        for (Member &member : dm->dmMembers) {
            if (member.user.id == user.id) {
                member.user = user;
                markChannel(dm->id); // its title may be this user's name
            }
        }
    }
}

void RecordStore::setMemberPresence(qint64 userId, Presence presence)
{
    for (auto place = m_placesOfUser.constFind(userId);
         place != m_placesOfUser.cend() && place.key() == userId; ++place) {
        if (const GuildPtr guild = m_guildIndex.value(*place)) {
            const auto it = guild->members.find(userId);
            if (it != guild->members.end())
                it->second.presence = presence;
        } else if (const ChannelPtr dm = m_dmIndex.value(*place)) {
            for (Member &member : dm->dmMembers) {
                if (member.user.id == userId)
                    member.presence = presence;
            }
        }
    }
    setPresence(userId, presence);
}

void RecordStore::clear()
{
    m_me.reset();
    m_guilds.clear();
    m_guildIndex.clear();
    m_channelIndex.clear();
    m_channelsOfGuild.clear();
    m_dms.clear();
    m_dmIndex.clear();
    m_friends.clear();
    m_presences.clear();
    m_users.clear();
    m_placesOfUser.clear();
    m_guildMentions.clear();
    m_staleGuildTotals.clear();
    m_allTotalsStale = true;
    m_changes.all = true;
}

// Totals and changes ----------------------------------------------------------------------------

void RecordStore::noteTotals(const StoreChanges &changes) const
{
    if (changes.all || changes.guildList) {
        m_allTotalsStale = true;
        return;
    }
    for (qint64 guildId : changes.guilds)
        m_staleGuildTotals.insert(guildId);
    for (qint64 guildId : changes.channelLists)
        m_staleGuildTotals.insert(guildId);
    for (qint64 channelId : changes.channels) {
        if (const ChannelPtr channel = m_channelIndex.value(channelId))
            m_staleGuildTotals.insert(channel->guildId);
    }
}

int RecordStore::totalMentions() const
{
    noteTotals(m_changes);
    if (m_allTotalsStale) {
        m_guildMentions.clear();
        for (const GuildPtr &guild : std::as_const(m_guilds))
            m_guildMentions.insert(guild->id, guild->mentionCount());
        m_allTotalsStale = false;
    } else {
        for (qint64 guildId : std::as_const(m_staleGuildTotals)) {
            if (const GuildPtr guild = this->guild(guildId))
                m_guildMentions.insert(guildId, guild->mentionCount());
        }
    }
    m_staleGuildTotals.clear();
    int total = 0;
    for (const GuildPtr &guild : std::as_const(m_guilds)) {
        if (!guild->muted)
            total = addCounts(total, m_guildMentions.value(guild->id));
    }
    // A conversation's count is a field of its record: nothing to recount.
    for (const ChannelPtr &dm : std::as_const(m_dms)) {
        if (!dm->muted)
            total = addCounts(total, dm->unreadCount);
    }
    return total;
}

StoreChanges RecordStore::takeChanges()
{
    noteTotals(m_changes);
    return std::exchange(m_changes, StoreChanges{});
}

} // namespace orvell
