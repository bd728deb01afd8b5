#pragma once

#include "records/channel.h"
#include "records/guild.h"

#include <map>
#include <optional>

namespace orvell {

class Prefs;
class RecordStore;

// Which server, channel or conversation is shown, the channel each server showed last, and
// which channel was opened last. Each step that moves the selection returns the channel to
// open, so that the store can prepare it; the choice of server and channel is remembered in
// the preferences.
class Navigation {
public:
    Navigation(RecordStore &records, Prefs &prefs);

    // 0 is home; none before the first load.
    std::optional<qint64> selectedGuildId() const { return m_guildId; }
    std::optional<qint64> selectedDmId() const { return m_dmId; }
    GuildPtr selectedGuild() const;
    // The server's remembered channel when it is still a text channel or thread of it, else
    // its first text channel; at home the selected conversation.
    ChannelPtr selectedChannel() const;
    // Counts every choice of a channel or conversation, so that a view can tell a new opening.
    int openCount() const { return m_openCount; }

    // A server text channel or thread was chosen. False when it cannot be shown (voice).
    bool chooseChannel(const Channel &channel);
    // False when the server was already selected.
    bool chooseGuild(qint64 guildId);
    bool chooseHome() { return chooseGuild(0); }
    void chooseConversation(std::optional<qint64> conversationId);
    void countOpening() { ++m_openCount; }

    // The selected channel when it is not the one opened last (the open one was lost, or the
    // selection moved without a choice): it counts as opened now. Empty when nothing moved.
    std::optional<ChannelPtr> movedOpening();
    void opened(qint64 channelId) { m_openedId = channelId; }

    // After a load: the selected server stays when it is still there, else the remembered
    // one, else the first.
    void selectAfterLoad();
    // A server went away (already out of the records): another one is selected.
    void guildLost(qint64 guildId);
    void conversationLost(qint64 conversationId);
    // A thread went away: a server whose remembered channel it was falls back to its parent.
    void threadRemoved(qint64 guildId, qint64 threadId, std::optional<qint64> parentId);
    void clear();

private:
    RecordStore &m_records;
    Prefs &m_prefs;
    std::optional<qint64> m_guildId;
    std::optional<qint64> m_dmId;
    std::map<qint64, qint64> m_lastChannelByGuild;
    // The channel whose opening was prepared last, while it stays the selected one.
    std::optional<qint64> m_openedId;
    int m_openCount = 0;
};

} // namespace orvell
