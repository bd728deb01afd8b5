/*
 * Runs one stored callback when a single-shot QTimer fires.
 */
#include "realtime/retry_timer.h"

namespace orvell {

QtRetryTimer::QtRetryTimer()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        // Moved out first: the callback may start the timer again.
        const auto onTimeout = std::move(m_onTimeout);
        m_onTimeout = nullptr;
        if (onTimeout)
            onTimeout();
    });
}

void QtRetryTimer::start(std::chrono::milliseconds delay, std::function<void()> onTimeout)
{
    m_onTimeout = std::move(onTimeout);
    // Starting a running QTimer restarts it, so the old delay goes along with the old callback.
    m_timer.start(delay);
}

void QtRetryTimer::cancel()
{
    m_timer.stop();
    // Also releases whatever the callback had captured.
    m_onTimeout = nullptr;
}

} // namespace orvell
