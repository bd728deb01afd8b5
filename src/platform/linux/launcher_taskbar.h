#pragma once

#include "desktop/desktop_ports.h"

#include <QDBusConnection>
#include <QPointer>
#include <QWindow>

namespace orvell::platform {

// The badge as the launcher-entry count signal, which docks and task managers that know it show
// on the application's button; flashing as the window's urgency hint.
class LauncherTaskbar final : public TaskbarPort {
public:
    static inline const QString kAppUri = QStringLiteral("application://orvell.desktop");

    explicit LauncherTaskbar(QWindow *window, QDBusConnection bus = QDBusConnection::sessionBus());

    // The description has no place on these docks; only the count is sent.
    void setOverlay(int count, const QString &description) override;
    void flash() override;

private:
    QPointer<QWindow> m_window;
    QDBusConnection m_bus;
};

} // namespace orvell::platform
