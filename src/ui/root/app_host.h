#pragma once

#include "desktop/desktop_services.h"
#include "ptt_key_binding.h"
#include "state/app_state.h"
#include "update_view.h"
#include "voice_view.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <chrono>
#include <functional>

namespace orvell {

// Glue between the window and the rest: publishes the store to the screens once start-up has
// made it, reports user activity, follows focus and minimising, and decides what closing the
// window does (hide into the tray, or quit).
class AppHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state NOTIFY stateChanged)
    Q_PROPERTY(double uiScale READ uiScale NOTIFY stateChanged)
    Q_PROPERTY(orvell::VoiceView *voice READ voice CONSTANT)
    // The global keys for binding push-to-talk; none until the program sets them.
    Q_PROPERTY(orvell::GlobalKeysView *keys READ keys CONSTANT)
    // The self-update for the banner and the about page; idle until start-up gives it an updater.
    Q_PROPERTY(orvell::UpdateView *updater READ updater CONSTANT)

public:
    // Leaves the voice session; quitting waits for it, within kQuitWait.
    using LeaveVoice = std::function<QCoro::Task<void>()>;

    explicit AppHost(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    double uiScale() const;
    VoiceView *voice() { return &m_voice; }
    GlobalKeysView *keys() { return &m_keys; }
    UpdateView *updater() { return &m_updater; }
    // The voice session the screens show (none: idle); it works with the store set here.
    void setVoiceController(VoiceController *controller);

    // Watches the window: input for activity reports, focus, minimising and the close button.
    void attach(QWindow *window);
    // The tray to hide into (closing quits while there is none) and to remove on quitting.
    // Also the desktop that rings for incoming calls.
    void setDesktop(DesktopServices *desktop);
    void setLeaveVoice(LeaveVoice leaveVoice) { m_leaveVoice = std::move(leaveVoice); }
    void setQuitWait(std::chrono::milliseconds wait) { m_quitWait = wait; }

    // The window's close button: hides into the tray, or starts quit(). True only for the
    // close that quit() itself makes.
    bool closeRequested();
    void activeChanged(bool active);
    void visibilityChanged(QWindow::Visibility visibility);
    // Leaves voice (waiting no longer than the quit wait), removes the tray icon, closes the
    // window and then announces quitFinished(). Runs once.
    QCoro::Task<void> quit();
    bool quitting() const { return m_quit != Quit::no; }

    // Moves and keys count as activity at most this often; presses always do.
    static constexpr std::chrono::seconds kActivityThrottle{5};
    static constexpr std::chrono::milliseconds kQuitWait{3000};

signals:
    void stateChanged();
    // Whether the user can see the window: remote video is received only while true.
    void appVisibleChanged(bool visible);
    // The window is closed; the program ends.
    void quitFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Quit { no, leaving, closing };

    QPointer<AppState> m_state;
    VoiceView m_voice;
    GlobalKeysView m_keys;
    UpdateView m_updater;
    QPointer<VoiceController> m_voiceController;
    QPointer<QWindow> m_window;
    QPointer<DesktopServices> m_desktop;
    LeaveVoice m_leaveVoice;
    std::chrono::milliseconds m_quitWait = kQuitWait;
    Quit m_quit = Quit::no;
    QWindow::Visibility m_visibility = QWindow::Hidden;
    std::chrono::steady_clock::time_point m_lastThrottledReport{};
};

} // namespace orvell
