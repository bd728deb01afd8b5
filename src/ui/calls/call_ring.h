#pragma once

// The incoming call's ring: the "ring" sound at once and then every few seconds, for as long as
// one conversation keeps ringing. The sound and the timer sit behind small interfaces so that a
// test can count rings without a sound card or a clock.

#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace orvell {

class Desktop;

class RingPlayer {
public:
    virtual ~RingPlayer() = default;
    virtual void ring() = 0;
};

class RingTimer {
public:
    virtual ~RingTimer() = default;
    // Calls `tick` every `every` until stopped; a new start replaces the previous one.
    virtual void start(std::chrono::milliseconds every, std::function<void()> tick) = 0;
    virtual void stop() = 0;
};

class QtRingTimer final : public RingTimer {
public:
    QtRingTimer();
    void start(std::chrono::milliseconds every, std::function<void()> tick) override;
    void stop() override;

private:
    QTimer m_timer;
    std::function<void()> m_tick;
};

// The desktop that plays the app's sounds. Screens are made by QML and cannot be handed it,
// so the program sets it once the desktop services exist and clears it before they go.
void setRingDesktop(Desktop *desktop);
Desktop *ringDesktop();

// Plays the desktop's ring sound; silent while no desktop is set.
class DesktopRingPlayer final : public RingPlayer {
public:
    void ring() override;
};

class CallRing {
public:
    CallRing(RingPlayer &player, RingTimer &timer)
        : m_player(player)
        , m_timer(timer)
    {}
    ~CallRing() { m_timer.stop(); }
    CallRing(const CallRing &) = delete;
    CallRing &operator=(const CallRing &) = delete;

    // After each look at the store: a different ringing conversation (or none) restarts the
    // ring; the same one leaves it running.
    void sync(std::optional<qint64> conversationId);
    std::optional<qint64> ringingFor() const { return m_ringing; }

    static constexpr std::chrono::milliseconds kEvery{3000};

private:
    RingPlayer &m_player;
    RingTimer &m_timer;
    std::optional<qint64> m_ringing;
};

} // namespace orvell
