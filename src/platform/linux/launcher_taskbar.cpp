/*
 * Puts a count on the application's launcher button by broadcasting a D-Bus signal, and asks for
 * attention through the window's alert. Either call throws DesktopError when what it needs is
 * missing: a connected bus for the count, a live window for the alert.
 */
#include "linux/launcher_taskbar.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace orvell::platform {

LauncherTaskbar::LauncherTaskbar(QWindow *window, QDBusConnection bus)
    : m_window(window)
    , m_bus(std::move(bus))
{}

void LauncherTaskbar::setOverlay(int count, const QString & /*description*/)
{
    if (!m_bus.isConnected())
        throw DesktopError(QStringLiteral("no session bus"));
    QDBusMessage update = QDBusMessage::createSignal(
        QStringLiteral("/org/orvell/LauncherEntry"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    // Zero and negative counts hide the badge: -2 goes out as count 0 with count-visible false.
    const bool visible = count >= 1;
    const QVariantMap properties{{QStringLiteral("count"), qint64(visible ? count : 0)},
                                 {QStringLiteral("count-visible"), visible}};
    update << kAppUri << properties;
    // A signal has no reply, so success does not mean that a dock showed the count.
    if (!m_bus.send(update))
        throw DesktopError(m_bus.lastError().message());
}

void LauncherTaskbar::flash()
{
    if (!m_window)
        throw DesktopError(QStringLiteral("the window is gone"));
    // 0: until the window is activated.
    m_window->alert(0);
}

} // namespace orvell::platform
