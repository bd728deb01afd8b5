#pragma once

#include "state/app_state.h"

#include <QObject>
#include <QPointer>
#include <chrono>

class QQuickWindow;

namespace orvell {

// Glue between the window and the store: publishes the store to the screens once start-up
// has made it, reports user activity, and decides what closing the window does.
class AppHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state NOTIFY stateChanged)
    Q_PROPERTY(double uiScale READ uiScale NOTIFY stateChanged)

public:
    explicit AppHost(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    double uiScale() const;

    // Watches the window's input for activity reports.
    void attach(QQuickWindow *window);
    // Whether a tray icon exists to hide into; until one does, closing quits.
    void setTrayAvailable(bool available) { m_trayAvailable = available; }

    // The window's close button: true when the window should close (and the program end).
    Q_INVOKABLE bool closeRequested();
    Q_INVOKABLE void activeChanged(bool active);

    // Moves and keys count as activity at most this often; presses always do.
    static constexpr std::chrono::seconds kActivityThrottle{5};

signals:
    void stateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<AppState> m_state;
    QPointer<QQuickWindow> m_window;
    bool m_trayAvailable = false;
    std::chrono::steady_clock::time_point m_lastThrottledReport{};
};

} // namespace orvell
