#include "keyed_list_model.h"

namespace orvell {

void KeyedListBase::setState(AppState *state)
{
    if (m_state == state)
        return;
    disconnect(m_connection);
    m_state = state;
    if (state)
        m_connection = connect(state, &AppState::recordsChanged, this, &KeyedListBase::received);
    m_scheduled = false;
    countedRebuild();
}

void KeyedListBase::received(const StoreChanges &changes)
{
    if (!note(changes) || m_scheduled)
        return;
    m_scheduled = true;
    // One update per loop turn, however many reports the turn brings.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_scheduled)
                flush();
        },
        Qt::QueuedConnection);
}

void KeyedListBase::flush()
{
    m_scheduled = false;
    apply();
}

} // namespace orvell
