#include "appearance/toast_slot.h"

#include "appearance/widget_rules.h"

namespace orvell {

ToastSlot::ToastSlot(Schedule schedule, CloseRequest onClose)
    : m_schedule(std::move(schedule))
    , m_onClose(std::move(onClose))
{}

quint64 ToastSlot::show(const QString &message)
{
    const quint64 id = m_next++;
    m_current = id;
    m_schedule(toastDuration(message), [this, id] {
        // Not cancelled when a newer toast came: it then finds itself no longer current.
        if (isCurrent(id) && m_onClose)
            m_onClose(id);
    });
    return id;
}

bool ToastSlot::finish(quint64 id)
{
    if (!isCurrent(id))
        return false;
    m_current.reset();
    return true;
}

} // namespace orvell
