#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace orvell {

// The window's single toast: which one is current, and when each may close itself. A newer
// toast replaces the current one at once; an older toast's timer, when it fires, closes
// nothing that came after it.
class ToastSlot {
public:
    using Schedule = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    // Asked to close toast `id` (its timer ran out): the view plays its exit and then calls
    // finish(id).
    using CloseRequest = std::function<void(quint64 id)>;

    ToastSlot(Schedule schedule, CloseRequest onClose);

    // A new current toast; its close is scheduled after toastDuration(message).
    quint64 show(const QString &message);
    std::optional<quint64> current() const { return m_current; }
    bool isCurrent(quint64 id) const { return m_current == id; }
    // The toast's exit is over: it stops being current only if it still is. True when it was.
    bool finish(quint64 id);

private:
    Schedule m_schedule;
    CloseRequest m_onClose;
    std::optional<quint64> m_current;
    quint64 m_next = 1;
};

} // namespace orvell
