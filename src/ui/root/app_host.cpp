#include "app_host.h"

#include "prefs/prefs.h"
#include "state/app_state.h"

#include <QEvent>
#include <QQuickWindow>

namespace orvell {

AppHost::AppHost(QObject *parent)
    : QObject(parent)
{}

void AppHost::setState(AppState *state)
{
    m_state = state;
    emit stateChanged();
}

double AppHost::uiScale() const
{
    return m_state ? m_state->prefs().uiScale() : 1.0;
}

void AppHost::attach(QQuickWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool AppHost::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_state)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        m_state->reportActivity();
        break;
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::KeyPress:
    case QEvent::Wheel: {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastThrottledReport >= kActivityThrottle) {
            m_lastThrottledReport = now;
            m_state->reportActivity();
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AppHost::activeChanged(bool active)
{
    if (m_state)
        m_state->setWindowFocused(active);
}

bool AppHost::closeRequested()
{
    if (m_state)
        m_state->setWindowFocused(false);
    // Hiding into a tray that does not exist would leave no way back to the window.
    const bool toTray = m_trayAvailable && m_state && m_state->prefs().closeToTray();
    if (toTray && m_window) {
        m_window->hide();
        return false;
    }
    return true;
}

} // namespace orvell
