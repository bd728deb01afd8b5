#pragma once

#include <QSet>
#include <QVarLengthArray>
#include <QtGlobal>
#include <algorithm>

namespace orvell {

// The ids of one kind in a report. Nearly every report names one or two, and every view walks
// them, so a few are kept in a plain array (walking a hash visits all its buckets); a hash
// joins only when the set grows.
class IdSet {
public:
    void insert(qint64 id)
    {
        if (contains(id))
            return;
        m_ids.append(id);
        if (!m_index.isEmpty())
            m_index.insert(id);
        else if (m_ids.size() > kScanned)
            m_index = QSet<qint64>(m_ids.cbegin(), m_ids.cend());
    }
    bool contains(qint64 id) const
    {
        if (!m_index.isEmpty())
            return m_index.contains(id);
        return std::find(m_ids.cbegin(), m_ids.cend(), id) != m_ids.cend();
    }
    void unite(const IdSet &other)
    {
        for (qint64 id : other)
            insert(id);
    }
    bool isEmpty() const { return m_ids.isEmpty(); }
    qsizetype size() const { return m_ids.size(); }
    // In the order first named.
    const qint64 *begin() const { return m_ids.cbegin(); }
    const qint64 *end() const { return m_ids.cend(); }

private:
    static constexpr qsizetype kScanned = 16;
    QVarLengthArray<qint64, kScanned> m_ids;
    QSet<qint64> m_index;
};

// What changed in the mirror since the last report, by record kind and id. The store collects
// it while a batch of changes runs and hands it out with each changed(); a view reads only the
// parts that concern it, so a change elsewhere costs it nothing.
struct StoreChanges {
    // Anything may have changed (sign-in, sign-out, a catch-up pass): every view rebuilds.
    bool all = false;
    // The user, their status, the phase, the connection or idle state.
    bool session = false;
    // Servers added, removed or reordered.
    bool guildList = false;
    // Conversations added, removed or reordered.
    bool conversationList = false;
    // Friends and friend requests.
    bool friends = false;
    // The selected server, channel or conversation.
    bool selection = false;

    IdSet guilds;       // a server's own fields: name, icon, settings, unread, mentions
    IdSet channelLists; // servers whose channels or categories were added, moved or removed
    IdSet channels;     // a channel's, thread's or conversation's own fields
    IdSet members;      // servers (or conversations) whose member list changed
    IdSet users;        // a user's record or presence
    IdSet typing;       // channels whose typing list changed
    IdSet voice;        // servers or conversations whose voice states changed

    bool empty() const
    {
        return !all && !session && !guildList && !conversationList && !friends && !selection &&
               guilds.isEmpty() && channelLists.isEmpty() && channels.isEmpty() &&
               members.isEmpty() && users.isEmpty() && typing.isEmpty() && voice.isEmpty();
    }

    void merge(const StoreChanges &other)
    {
        all |= other.all;
        session |= other.session;
        guildList |= other.guildList;
        conversationList |= other.conversationList;
        friends |= other.friends;
        selection |= other.selection;
        guilds.unite(other.guilds);
        channelLists.unite(other.channelLists);
        channels.unite(other.channels);
        members.unite(other.members);
        users.unite(other.users);
        typing.unite(other.typing);
        voice.unite(other.voice);
    }
};

} // namespace orvell
