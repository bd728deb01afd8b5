#pragma once

#include "records/channel.h"
#include "records/guild.h"
#include "records/user.h"
#include "state/store_changes.h"

#include <QHash>
#include <QList>
#include <optional>

namespace orvell {

// The records the service sent, with the id indexes kept beside them, the unread and mention
// totals, and the report of what changed since views last looked. Lists change only through
// here, so that an index cannot drift from its list; a record's own fields may be changed in
// place by the store, which then marks them.
class RecordStore {
public:
    // The signed-in user and their chosen status.
    const std::optional<User> &me() const { return m_me; }
    void setMe(std::optional<User> me);
    const QString &myStatus() const { return m_myStatus; }
    void setMyStatus(const QString &status);

    const QList<GuildPtr> &guilds() const { return m_guilds; }
    const QList<ChannelPtr> &dms() const { return m_dms; }
    const QList<Friend> &friends() const { return m_friends; }
    const QHash<qint64, Presence> &presences() const { return m_presences; }

    GuildPtr guild(qint64 guildId) const { return m_guildIndex.value(guildId); }
    ChannelPtr dm(qint64 conversationId) const { return m_dmIndex.value(conversationId); }
    // A server channel or thread.
    ChannelPtr serverChannel(qint64 channelId) const { return m_channelIndex.value(channelId); }
    // A server channel or thread, else a conversation.
    ChannelPtr channel(qint64 channelId) const;
    // The user record last seen anywhere: the user, a member, a participant or a friend.
    const User *user(qint64 userId) const;

    // Servers. Every one added or replaced is indexed with its channels and members.
    void setGuilds(QList<GuildPtr> guilds);
    void addGuild(GuildPtr guild);
    // The server, taken out of the list and the indexes; null when there was none.
    GuildPtr takeGuild(qint64 guildId);
    // After the server's channel list changed (a detail applied, a channel or thread added or
    // removed): its channels are indexed again.
    void reindexChannels(const Guild &guild);
    // After members were added or changed: they join the directory and their presence is kept.
    void rememberMembers(const Guild &guild);
    // A member of the server or conversation `placeId`.
    void rememberMember(qint64 placeId, const Member &member);

    // Conversations, newest activity first.
    void setDms(QList<ChannelPtr> conversations);
    // Replaced in place when known (so holders of the record see the new values), else added.
    void upsertDm(Channel conversation);
    bool removeDm(qint64 conversationId);
    void sortDms();

    void setFriends(QList<Friend> friends);
    // Replaces the user's entry (moved to the end); true when there was one.
    bool upsertFriend(Friend entry);
    void removeFriend(qint64 userId);

    void setPresence(qint64 userId, Presence presence);
    // A new copy of a user's record, for the directory and every member entry that holds it.
    void updateUser(const User &user);
    // Presence of every member entry of the user.
    void setMemberPresence(qint64 userId, Presence presence);

    void clear();

    // Unread mentions of servers and unread messages of conversations that are not muted.
    // Recounted only for the servers and conversations marked since the last call.
    int totalMentions() const;

    // What changed since the last take.
    StoreChanges &changes() { return m_changes; }
    StoreChanges takeChanges();
    void markAll() { m_changes.all = true; }
    void markSession() { m_changes.session = true; }
    void markSelection() { m_changes.selection = true; }
    void markGuild(qint64 guildId)
    {
        m_changes.guilds.insert(guildId);
        ++m_guildSerials[guildId];
    }
    void markChannelList(qint64 guildId)
    {
        m_changes.channelLists.insert(guildId);
        ++m_guildSerials[guildId];
    }
    // A channel's own fields; its server's totals are counted again.
    void markChannel(qint64 channelId)
    {
        m_changes.channels.insert(channelId);
        // A server's unread and mention marks are its channels'.
        if (const ChannelPtr channel = m_channelIndex.value(channelId))
            markGuild(channel->guildId);
    }
    void markMembers(qint64 guildOrConversationId)
    {
        m_changes.members.insert(guildOrConversationId);
        ++m_guildSerials[guildOrConversationId];
    }
    void markUser(qint64 userId) { m_changes.users.insert(userId); }
    void markTyping(qint64 channelId) { m_changes.typing.insert(channelId); }
    void markVoice(qint64 guildOrConversationId)
    {
        m_changes.voice.insert(guildOrConversationId);
        ++m_guildSerials[guildOrConversationId];
    }
    // Counts the changes marked on a server (its record, channels, members or voice), so that
    // a fetch of its detail can tell whether it was overtaken while on its way.
    quint64 guildSerial(qint64 guildId) const { return m_guildSerials.value(guildId); }

private:
    void indexGuild(const GuildPtr &guild);
    void unindexChannels(qint64 guildId);
    void remember(const User &user);
    // The totals' part of the changes collected so far, so that a take does not lose it.
    void noteTotals(const StoreChanges &changes) const;

    std::optional<User> m_me;
    QString m_myStatus = QStringLiteral("online");
    QList<GuildPtr> m_guilds;
    QHash<qint64, GuildPtr> m_guildIndex;
    QHash<qint64, ChannelPtr> m_channelIndex; // server channels and threads
    QHash<qint64, QList<qint64>> m_channelsOfGuild;
    QList<ChannelPtr> m_dms;
    QHash<qint64, ChannelPtr> m_dmIndex;
    QList<Friend> m_friends;
    QHash<qint64, Presence> m_presences;
    QHash<qint64, User> m_users;
    // The servers and conversations each user was seen as a member of, so that a presence
    // change visits only those. An entry may outlive the membership: it is checked on use.
    QMultiHash<qint64, qint64> m_placesOfUser;

    StoreChanges m_changes;
    // Mention totals per server, recounted when marked.
    mutable QHash<qint64, int> m_guildMentions;
    mutable QSet<qint64> m_staleGuildTotals;
    mutable bool m_allTotalsStale = true;
    QHash<qint64, quint64> m_guildSerials;
};

} // namespace orvell
