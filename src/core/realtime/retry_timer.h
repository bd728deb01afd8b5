#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

namespace orvell {

// One pending timeout of the realtime connection (its retry, or its liveness deadline). Starting
// it again replaces the pending one; tests substitute a timer they fire by hand.
class RetryTimer {
public:
    virtual ~RetryTimer() = default;

    virtual void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) = 0;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

class QtRetryTimer : public RetryTimer {
public:
    QtRetryTimer();

    void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override;
    void cancel() override;
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_onTimeout;
};

} // namespace orvell
