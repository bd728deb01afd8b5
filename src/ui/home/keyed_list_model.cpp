/*
 * Links a list to the store and gathers reports until the event loop comes round. Each report
 * passes through note(), which keeps what concerns the list; the timer then leads to apply(),
 * which either rebuilds all rows or patches the noted ones.
 */
#include "keyed_list_model.h"

#include <utility>

namespace orvell {

KeyedListBase::KeyedListBase(QObject *parent)
    : QAbstractListModel(parent)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &KeyedListBase::flush);
}

void KeyedListBase::setState(AppState *state)
{
    if (m_state == state)
        return;
    disconnect(m_connection);
    m_state = state;
    if (state)
        m_connection = connect(state, &AppState::recordsChanged, this, &KeyedListBase::received);
    // Whatever was pending came from the previous store, and the rebuild below covers it.
    m_flushTimer.stop();
    m_rebuild = false;
    m_updates = {};
    countedRebuild();
}

void KeyedListBase::received(const StoreChanges &changes)
{
    // One update per loop turn, however many reports the turn brings.
    if (note(changes) && !m_flushTimer.isActive())
        m_flushTimer.start();
}

void KeyedListBase::flush()
{
    m_flushTimer.stop();
    apply();
}

void KeyedListBase::apply()
{
    // Taken out first, so that ids noted during the update belong to the next round.
    const IdSet updates = std::exchange(m_updates, {});
    // Asked outside the condition, where a set m_rebuild would skip the call.
    const bool due = rebuildDue();
    if (std::exchange(m_rebuild, false) || due) {
        countedRebuild();
        return;
    }
    update(updates);
}

void GuildListBase::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    emit appStateChanged();
}

void GuildListBase::setGuildId(qint64 guildId)
{
    if (guildId == m_guildId)
        return;
    m_guildId = guildId;
    // Rebuilt at once, so guildIdChanged handlers find the new server's rows.
    countedRebuild();
    emit guildIdChanged();
}

GuildPtr GuildListBase::guild() const
{
    return state() && m_guildId ? state()->guildById(m_guildId) : nullptr;
}

bool GuildListBase::guildChanged(const StoreChanges &changes, bool members) const
{
    return changes.all || changes.guildList || changes.guilds.contains(m_guildId) ||
           (members && changes.members.contains(m_guildId));
}

bool GuildListBase::note(const StoreChanges &changes)
{
    if (!guildChanged(changes))
        return false;
    m_rebuild = true;
    return true;
}

} // namespace orvell
