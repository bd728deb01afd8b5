/*
 * Rebuilds a snapshot of the signed-in user when the store reports a change that could touch it.
 * setState connects the report to refresh, which fills a new snapshot, compares it with the held
 * one and emits changed only if they differ.
 */
#include "me_view.h"

namespace orvell {

MeView::MeView(QObject *parent)
    : QObject(parent)
{}

void MeView::setState(AppState *state)
{
    if (m_state == state)
        return;
    // On the first call the connection is still empty and this does nothing; later it stops the
    // previous state from triggering refreshes.
    disconnect(m_connection);
    m_state = state;
    if (state) {
        m_connection =
            connect(state, &AppState::recordsChanged, this, [this](const StoreChanges &changes) {
                if (changes.all || changes.session ||
                    (m_seen.userId != 0 && changes.users.contains(m_seen.userId)))
                    refresh();
            });
    }
    // Runs for a null state too, which resets the snapshot to its defaults.
    refresh();
    emit appStateChanged();
}

QString MeView::presenceLabelOf(const QString &presence)
{
    return orvell::presenceLabel(parsePresence(presence));
}

void MeView::refresh()
{
    Seen next;
    if (m_state && m_state->me()) {
        const User &me = *m_state->me();
        next.known = true;
        next.userId = me.id;
        next.displayName = me.displayName;
        next.username = me.username;
        next.avatarColor = me.avatarColor;
        next.hasAvatar = me.avatarId.has_value() && !me.avatarId->isEmpty();
        next.customStatus = me.customStatus.value_or(QString());
        next.user = {{QStringLiteral("displayName"), me.displayName},
                     {QStringLiteral("avatarColor"), me.avatarColor},
                     {QStringLiteral("avatarId"), me.avatarId.value_or(QString())}};
        next.status = m_state->myStatus();
        next.presence = presenceName(m_state->presenceOf(me.id));
    }
    if (next == m_seen)
        return;
    m_seen = next;
    emit changed();
}

} // namespace orvell
