#include "state/navigation.h"

#include "prefs/prefs.h"
#include "state/record_store.h"

#include <algorithm>

namespace orvell {

Navigation::Navigation(RecordStore &records, Prefs &prefs)
    : m_records(records)
    , m_prefs(prefs)
{}

GuildPtr Navigation::selectedGuild() const
{
    if (!m_guildId || *m_guildId == 0)
        return nullptr;
    return m_records.guild(*m_guildId);
}

ChannelPtr Navigation::selectedChannel() const
{
    if (!m_guildId || *m_guildId == 0)
        return m_dmId ? m_records.dm(*m_dmId) : nullptr;
    const GuildPtr guild = selectedGuild();
    if (!guild || !guild->channels)
        return nullptr;
    std::optional<qint64> remembered;
    if (const auto it = m_lastChannelByGuild.find(guild->id); it != m_lastChannelByGuild.end())
        remembered = it->second;
    else
        remembered = m_prefs.lastChannel(guild->id);
    if (remembered) {
        const ChannelPtr channel = m_records.serverChannel(*remembered);
        if (channel && channel->guildId == guild->id &&
            (channel->kind == ChannelKind::text || channel->kind == ChannelKind::thread))
            return channel;
    }
    const QList<ChannelPtr> text = guild->textChannels();
    return text.isEmpty() ? nullptr : text.first();
}

bool Navigation::chooseChannel(const Channel &channel)
{
    m_records.markSelection();
    if (channel.kind != ChannelKind::text && channel.kind != ChannelKind::thread)
        return false;
    if (m_guildId != channel.guildId) {
        m_guildId = channel.guildId;
        m_prefs.setLastGuild(channel.guildId);
    }
    m_lastChannelByGuild[channel.guildId] = channel.id;
    m_prefs.setLastChannel(channel.guildId, channel.id);
    return true;
}

bool Navigation::chooseGuild(qint64 guildId)
{
    if (m_guildId == guildId)
        return false;
    m_records.markSelection();
    m_guildId = guildId;
    m_prefs.setLastGuild(guildId);
    return true;
}

void Navigation::chooseConversation(std::optional<qint64> conversationId)
{
    m_records.markSelection();
    m_guildId = 0;
    m_prefs.setLastGuild(0);
    m_dmId = conversationId;
}

std::optional<ChannelPtr> Navigation::movedOpening()
{
    const ChannelPtr open = selectedChannel();
    const std::optional<qint64> openId = open ? std::optional(open->id) : std::nullopt;
    if (openId == m_openedId)
        return std::nullopt;
    m_openedId = openId;
    m_records.markSelection();
    return open;
}

void Navigation::selectAfterLoad()
{
    const QList<GuildPtr> &guilds = m_records.guilds();
    const auto loaded = [&](std::optional<qint64> id) {
        return id && (*id == 0 || std::any_of(guilds.begin(), guilds.end(),
                                              [&](const GuildPtr &g) { return g->id == *id; }));
    };
    if (loaded(m_guildId))
        return;
    m_records.markSelection();
    const std::optional<qint64> remembered = m_prefs.lastGuild();
    if (loaded(remembered))
        m_guildId = remembered;
    else
        m_guildId = guilds.isEmpty() ? 0 : guilds.first()->id;
}

void Navigation::guildLost(qint64 guildId)
{
    if (m_guildId != guildId)
        return;
    m_records.markSelection();
    const QList<GuildPtr> &guilds = m_records.guilds();
    m_guildId = guilds.isEmpty() ? 0 : guilds.first()->id;
    m_prefs.setLastGuild(*m_guildId);
}

void Navigation::conversationLost(qint64 conversationId)
{
    if (m_dmId != conversationId)
        return;
    m_dmId.reset();
    m_records.markSelection();
}

void Navigation::threadRemoved(qint64 guildId, qint64 threadId, std::optional<qint64> parentId)
{
    const auto remembered = m_lastChannelByGuild.find(guildId);
    if (parentId && remembered != m_lastChannelByGuild.end() && remembered->second == threadId) {
        remembered->second = *parentId;
        m_records.markSelection();
    }
}

void Navigation::clear()
{
    m_guildId.reset();
    m_dmId.reset();
    m_lastChannelByGuild.clear();
    m_openedId.reset();
}

} // namespace orvell
