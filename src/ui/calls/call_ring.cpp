/*
 * Rings for one conversation at a time: when the ringing conversation changes, the timer is
 * stopped, the sound plays at once and the repeat starts anew. Each ring goes through one desktop
 * pointer shared by the program, which is not owned here.
 */
#include "call_ring.h"

#include "desktop/desktop.h"

namespace orvell {

namespace {
Desktop *g_ringDesktop = nullptr;
}

QtRingTimer::QtRingTimer()
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_tick)
            m_tick();
    });
}

void QtRingTimer::start(std::chrono::milliseconds every, std::function<void()> tick)
{
    m_tick = std::move(tick);
    m_timer.start(every);
}

void QtRingTimer::stop()
{
    m_timer.stop();
    m_tick = {};
}

void setRingDesktop(Desktop *desktop)
{
    g_ringDesktop = desktop;
}

Desktop *ringDesktop()
{
    return g_ringDesktop;
}

void DesktopRingPlayer::ring()
{
    if (g_ringDesktop)
        g_ringDesktop->play(Sound::ring);
}

void CallRing::sync(std::optional<qint64> conversationId)
{
    // Without this, every store report would ring again.
    if (conversationId == m_ringing)
        return;
    m_timer.stop();
    m_ringing = conversationId;
    if (!conversationId)
        return;
    m_player.ring();
    m_timer.start(kEvery, [this] { m_player.ring(); });
}

} // namespace orvell
