#pragma once

#include <QSet>
#include <QtGlobal>

namespace orvell {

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

    QSet<qint64> guilds;       // a server's own fields: name, icon, settings, unread, mentions
    QSet<qint64> channelLists; // servers whose channels or categories were added, moved or removed
    QSet<qint64> channels;     // a channel's, thread's or conversation's own fields
    QSet<qint64> members;      // servers (or conversations) whose member list changed
    QSet<qint64> users;        // a user's record or presence
    QSet<qint64> typing;       // channels whose typing list changed
    QSet<qint64> voice;        // servers or conversations whose voice states changed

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
