#include "tray_message_notifier.h"

#include "qt_tray.h"

#include <QSystemTrayIcon>

namespace orvell::platform {

TrayMessageNotifier::TrayMessageNotifier(QtTray &tray, QObject *parent)
    : QObject(parent)
    , m_tray(tray)
{
    connect(&m_tray, &QtTray::messageClicked, this, [this] {
        auto onClick = std::exchange(m_onClick, nullptr);
        if (onClick)
            onClick();
    });
}

QCoro::Task<void> TrayMessageNotifier::setUp()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        throw DesktopError(QStringLiteral("the tray cannot show messages"));
    co_return;
}

QCoro::Task<void> TrayMessageNotifier::show(QString title, QString body,
                                            std::function<void()> onClick)
{
    QSystemTrayIcon *icon = m_tray.icon();
    if (!icon)
        throw DesktopError(QStringLiteral("there is no tray icon to show messages"));
    m_onClick = std::move(onClick);
    // Qt's tray messages cannot ask the system to stay silent; the system's notification
    // settings decide whether it adds a chime to ours.
    icon->showMessage(title, body, QSystemTrayIcon::NoIcon);
    co_return;
}

} // namespace orvell::platform
