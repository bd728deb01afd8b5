/*
 * Carries out the desktop operations through the ports, treating a missing port as a service the
 * system lacks and keeping port exceptions from the callers. init() comes first: it sets the two
 * flags that notify(), setBadge() and dispose() depend on, so until then notifications are dropped
 * and the tray is left alone. The badge count is remembered whatever the ports do. The file also
 * has finishesWithin(), a bounded wait for a task, built on a latch that the task and a timer race
 * to release.
 */
#include "desktop/desktop_services.h"

#include "detach.h"
#include "log_text.h"
#include "prefs/prefs.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>

namespace orvell {

Q_LOGGING_CATEGORY(lcDesktop, "orvell.desktop")

DesktopError::DesktopError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

namespace {

void logFailure(const char *prefix, const std::exception_ptr &error)
{
    qCWarning(lcDesktop).noquote() << QLatin1String(prefix) + exceptionText(error);
}

double unitVolume(double volume)
{
    return std::clamp(volume, 0.0, 1.0);
}

// Released once, by whichever comes first: the awaited task or the time limit.
class Latch : public QObject {
    Q_OBJECT
public:
    // Lets a waiter see a release that happened before it began listening, since a signal is not
    // repeated.
    bool released = false;
    void release()
    {
        if (released)
            return;
        released = true;
        emit done();
    }
signals:
    void done();
};

// The parameters are taken by value so that the coroutine owns them: the task may go on after
// finishesWithin() has given up and returned.
QCoro::Task<void> runToLatch(QCoro::Task<void> task, std::shared_ptr<Latch> latch,
                             std::shared_ptr<bool> finished)
{
    try {
        co_await task;
    } catch (...) {
        // Finishing by failing still counts as finishing; the caller only waits.
    }
    *finished = true;
    // The flag is set before this, because done() wakes the waiter, which then reads it.
    latch->release();
}

} // namespace

DesktopServices::DesktopServices(Prefs &prefs, DesktopPorts ports, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_ports(std::move(ports))
{}

DesktopServices::~DesktopServices() = default;

QCoro::Task<void> DesktopServices::init()
{
    // The object may be destroyed while the setup is awaited, so members are touched again only
    // after this pointer is checked.
    QPointer<DesktopServices> self(this);
    if (m_ports.notifier) {
        std::exception_ptr failure;
        try {
            co_await m_ports.notifier->setUp();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure)
            logFailure("notifier setup failed: ", failure);
        else
            m_notificationsReady = true;
    } else {
        qCWarning(lcDesktop).noquote() << "notifier setup failed: no notification service";
    }

    // Reached even when the notifier failed; the two services are independent.
    if (!m_ports.tray) {
        qCWarning(lcDesktop).noquote() << "tray setup failed: no tray on this system";
        co_return;
    }
    try {
        // Uses the stored count because setBadge() may have run before the tray was up, when it
        // could not update the tooltip.
        m_ports.tray->create(trayToolTip(m_badgeCount),
                             {.open = [this] { showWindow(); }, .quit = [this] { runQuit(); }});
        // Set only once create() has succeeded. setBadge() and dispose() use the tray pointer on
        // the strength of this flag, without a null check of their own.
        m_trayShown = true;
    } catch (...) {
        logFailure("tray setup failed: ", std::current_exception());
    }
}

void DesktopServices::notify(const QString &title, const QString &body,
                             std::function<void()> onClick)
{
    // The preference is read on each call, so a change applies from the next notification.
    if (!m_notificationsReady || !m_prefs.desktopNotifications())
        return;
    detach(showNotification(title, body, std::move(onClick)), "notification");
}

// Takes its arguments by value, since the references given to notify() may be gone by the time the
// coroutine resumes.
QCoro::Task<void> DesktopServices::showNotification(QString title, QString body,
                                                    std::function<void()> onClick)
{
    QPointer<DesktopServices> self(this);
    // The window first, so that what the callback opens is seen.
    auto clicked = [self, onClick = std::move(onClick)] {
        // A click can arrive long after the notification was shown; once the services are gone it
        // does nothing, and onClick is not run either.
        if (!self)
            return;
        self->showWindow();
        if (!onClick)
            return;
        try {
            onClick();
        } catch (...) {
            logFailure("notification click failed: ", std::current_exception());
        }
    };
    try {
        co_await m_ports.notifier->show(std::move(title), std::move(body), std::move(clicked));
    } catch (...) {
        logFailure("notification failed: ", std::current_exception());
    }
}

void DesktopServices::play(Sound sound)
{
    if (!m_prefs.soundsEnabled() || !m_ports.sounds)
        return;
    try {
        m_ports.sounds->play(soundUrl(sound), unitVolume(m_prefs.soundVolume()));
    } catch (...) {
        logFailure("sound failed: ", std::current_exception());
    }
}

void DesktopServices::playFile(const QString &path, double volume)
{
    // The soundsEnabled() and soundVolume() preferences are not consulted here; the caller's
    // volume decides, and 1.5 is played as 1.0.
    if (volume <= 0 || path.isEmpty() || !m_ports.sounds)
        return;
    try {
        m_ports.sounds->play(QUrl::fromLocalFile(path), unitVolume(volume));
    } catch (...) {
        logFailure("sound failed: ", std::current_exception());
    }
}

void DesktopServices::setBadge(int count)
{
    if (count == m_badgeCount)
        return;
    // Stored before the ports are tried, so a failing taskbar does not lose the count.
    m_badgeCount = count;
    if (m_ports.taskbar) {
        try {
            m_ports.taskbar->setOverlay(count, count < 1 ? QString() : badgeDescription(count));
        } catch (...) {
            // The badge is a nicety; the tray below still tells the count.
        }
    }
    if (m_trayShown) {
        try {
            m_ports.tray->setToolTip(trayToolTip(count));
        } catch (...) {
            logFailure("tray update failed: ", std::current_exception());
        }
    }
}

void DesktopServices::flash()
{
    if (!m_ports.taskbar)
        return;
    try {
        m_ports.taskbar->flash();
    } catch (...) {
        // Asking for attention is best effort.
    }
}

void DesktopServices::showWindow()
{
    if (!m_ports.window)
        return;
    try {
        m_ports.window->show();
    } catch (...) {
        logFailure("show window failed: ", std::current_exception());
    }
}

void DesktopServices::dispose()
{
    if (!m_trayShown)
        return;
    // Cleared before the removal, so a second call does nothing even if remove() throws.
    m_trayShown = false;
    try {
        m_ports.tray->remove();
    } catch (...) {
        logFailure("tray removal failed: ", std::current_exception());
    }
}

void DesktopServices::runQuit()
{
    // With a handler set, quitting is left wholly to it, including taking down the tray icon
    // through dispose().
    if (m_onQuit) {
        detach(m_onQuit(), "quit");
        return;
    }
    // Nobody said how to quit: at least leave no icon behind.
    dispose();
    QCoreApplication::quit();
}

QUrl DesktopServices::soundUrl(Sound sound)
{
    return QUrl(QStringLiteral("qrc:/sounds/") + soundFileName(sound) + QStringLiteral(".wav"));
}

QString DesktopServices::badgeDescription(int count)
{
    return QStringLiteral("Непрочитанные упоминания: ") + QString::number(count);
}

QString DesktopServices::trayToolTip(int count)
{
    if (count < 1)
        return QStringLiteral("Orvell");
    return QStringLiteral("Orvell — упоминаний: ") + QString::number(count);
}

// True when the task ended within the limit, even by throwing; false when time ran out. The task
// is not cancelled then and keeps running unobserved. The timer needs a running event loop in this
// thread.
QCoro::Task<bool> finishesWithin(QCoro::Task<void> task, std::chrono::milliseconds limit)
{
    auto latch = std::make_shared<Latch>();
    auto finished = std::make_shared<bool>(false);
    runToLatch(std::move(task), latch, finished);
    // A task that ends without suspending has released the latch already. Waiting for done() would
    // then never end, as the timer's later release() emits nothing.
    if (!latch->released) {
        // The latch is also the timer's context object, so the timer is dropped if the latch goes
        // first and the raw pointer is not used after that.
        QTimer::singleShot(limit, latch.get(), [raw = latch.get()] { raw->release(); });
        co_await qCoro(latch.get(), &Latch::done);
    }
    co_return *finished;
}

} // namespace orvell

#include "desktop_services.moc"
