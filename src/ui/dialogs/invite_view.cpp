/*
 * Keeps a snapshot of one server's invite details and signals views when it differs. A new state,
 * server id or zone, and any store report touching the server, all end in refresh(), which
 * rebuilds the snapshot from the record.
 */
#include "invite_view.h"

#include "dialog_rules.h"
#include "records/guild.h"

namespace orvell {

InviteView::InviteView(QObject *parent)
    : QObject(parent)
{}

void InviteView::setState(AppState *state)
{
    if (m_state == state)
        return;
    // The old connection must go first, or reports from the previous state would keep triggering
    // refreshes.
    disconnect(m_connection);
    m_state = state;
    if (state)
        m_connection = connect(state, &AppState::recordsChanged, this, &InviteView::recordsChanged);
    emit stateChanged();
    refresh();
}

void InviteView::setGuildId(qint64 guildId)
{
    if (m_guildId == guildId)
        return;
    m_guildId = guildId;
    emit guildIdChanged();
    refresh();
}

void InviteView::setZone(const QTimeZone &zone)
{
    m_zone = zone;
    refresh();
}

void InviteView::recordsChanged(const StoreChanges &changes)
{
    if (changes.all || changes.guildList || changes.guilds.contains(m_guildId))
        refresh();
}

void InviteView::refresh()
{
    Seen now;
    // Without a state, an id or a record, the snapshot keeps its defaults, so the getters return
    // empty values and exists is false.
    if (const GuildPtr guild = m_state && m_guildId ? m_state->guildById(m_guildId) : nullptr) {
        now.exists = true;
        now.name = guild->name;
        now.code = guild->inviteCode;
        now.usageLine = dialogs::inviteUsageLine(guild->inviteUses, guild->inviteMaxUses,
                                                 guild->inviteExpiresAt, m_zone);
        now.canManage = dialogs::canManageGuild(guild->permissions);
    }
    if (now == m_seen)
        return;
    m_seen = std::move(now);
    emit viewChanged();
}

} // namespace orvell
