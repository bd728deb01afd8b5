/*
 * Stands between the main window and the store: the filter that attach() installs turns input into
 * activity reports and close events into closeRequested(), while the window's signals drive focus
 * and visibility. m_quit takes a quit through its stages: no, then leaving while voice is given
 * its time, then closing, the one stage in which a close event gets through. Store, controller and
 * window are weak pointers that may be set in any order.
 */
#include "app_host.h"

#include "call_ring.h"
#include "desktop/desktop_services.h"
#include "detach.h"
#include "prefs/prefs.h"
#include "rich_text_view.h"
#include "state/app_state.h"
#include "voice/voice_controller.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>

namespace orvell {

void AppHost::setDesktop(DesktopServices *desktop)
{
    m_desktop = desktop;
    setRingDesktop(desktop);
}

Q_LOGGING_CATEGORY(lcHost, "orvell.window")

namespace {

// Takes the callable by value, so the copy lives in the coroutine's frame until the wait ends,
// even if the host or its m_leaveVoice goes away meanwhile.
QCoro::Task<void> run(AppHost::LeaveVoice leaveVoice)
{
    co_await leaveVoice();
}

} // namespace

AppHost::AppHost(QObject *parent)
    : QObject(parent)
{}

void AppHost::setState(AppState *state)
{
    m_state = state;
    // Message texts name members and colour the user's own mentions from this store.
    RichTextViews::global()->attach(state);
    m_voice.setController(m_voiceController, state);
    emit stateChanged();
}

void AppHost::setVoiceController(VoiceController *controller)
{
    m_voiceController = controller;
    // Both setters hand over the pair, so whichever of store and controller comes second completes
    // it.
    m_voice.setController(controller, m_state);
}

double AppHost::uiScale() const
{
    return m_state ? m_state->prefs().uiScale() : 1.0;
}

void AppHost::attach(QWindow *window)
{
    // A window watched earlier must stop reporting here, or its input and focus would mix with the
    // new one's.
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->disconnect(this);
    }
    m_window = window;
    if (!window)
        return;
    // The starting point for visibilityChanged(), which compares each change with the one before.
    m_visibility = window->visibility();
    window->installEventFilter(this);
    connect(window, &QWindow::activeChanged, this, [this] {
        if (m_window)
            activeChanged(m_window->isActive());
    });
    connect(window, &QWindow::visibilityChanged, this, &AppHost::visibilityChanged);
}

bool AppHost::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == m_window) {
        if (closeRequested())
            return QObject::eventFilter(watched, event);
        event->ignore();
        return true;
    }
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
        // After a report at 10 s, a move at 12 s is dropped and one at 15 s reports again; the
        // presses above neither wait for this clock nor reset it.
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
    // Losing the focus keeps video on: the window may still be in sight.
    if (active)
        emit appVisibleChanged(true);
}

void AppHost::visibilityChanged(QWindow::Visibility visibility)
{
    const QWindow::Visibility before = std::exchange(m_visibility, visibility);
    if (visibility == QWindow::Minimized) {
        if (m_state)
            m_state->setWindowFocused(false);
        emit appVisibleChanged(false);
        return;
    }
    // Restored from the taskbar or brought back from the tray.
    const bool wasOutOfSight = before == QWindow::Minimized || before == QWindow::Hidden;
    if (visibility != QWindow::Hidden && wasOutOfSight)
        emit appVisibleChanged(true);
}

bool AppHost::closeRequested()
{
    if (m_quit != Quit::no)
        return m_quit == Quit::closing;
    // Hiding into a tray that does not exist would leave no way back to the window.
    const bool toTray = m_desktop && m_desktop->hasTray() && m_desktop->prefs().closeToTray();
    if (!toTray) {
        // Started after this close event: the window cannot be closed from inside its own.
        QTimer::singleShot(0, this, [this] { detach(quit(), "quit"); });
        return false;
    }
    if (m_state)
        m_state->setWindowFocused(false);
    // visibilityChanged() emits nothing when the window becomes hidden, so going to the tray is
    // announced here.
    emit appVisibleChanged(false);
    if (m_window)
        m_window->hide();
    return false;
}

QCoro::Task<void> AppHost::quit()
{
    if (m_quit != Quit::no)
        co_return;
    m_quit = Quit::leaving;
    // The host may be destroyed while the coroutine is suspended; after the wait this pointer must
    // be checked before any member is touched.
    QPointer<AppHost> self(this);
    if (m_leaveVoice) {
        const bool left = co_await finishesWithin(run(m_leaveVoice), m_quitWait);
        if (!self)
            co_return;
        if (!left)
            qCWarning(lcHost) << "leaving voice did not finish in time; quitting anyway";
    }
    if (m_desktop)
        m_desktop->dispose();
    // Set before close(): the close event comes back through eventFilter(), and closeRequested()
    // refuses it while m_quit is still leaving.
    m_quit = Quit::closing;
    if (m_window)
        m_window->close();
    emit quitFinished();
}

} // namespace orvell
