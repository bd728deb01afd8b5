/*
 * Builds the tray, notifier, taskbar, sound and window objects for the system chosen at compile
 * time and returns them as one set.
 */
#include "desktop_platform.h"

#include "qt_sounds.h"
#include "qt_tray.h"
#include "qt_window.h"

#include <QIcon>

#if defined(Q_OS_WIN)
#include "tray_message_notifier.h"
#include "windows/windows_taskbar.h"
#elif defined(ORVELL_HAVE_DBUS)
#include "linux/dbus_notifier.h"
#include "linux/launcher_taskbar.h"
#endif

namespace orvell::platform {

DesktopPorts makeDesktopPorts(QWindow *window)
{
    DesktopPorts ports;
    auto tray = std::make_unique<QtTray>(QIcon(QStringLiteral(":/assets/tray.ico")));
#if defined(Q_OS_WIN)
    // The notifier keeps to a tray that ports owns later; moving the pointer below does not move
    // the tray object, so this reference stays valid.
    ports.notifier = std::make_unique<TrayMessageNotifier>(*tray);
    ports.taskbar = std::make_unique<WindowsTaskbar>(window);
#elif defined(ORVELL_HAVE_DBUS)
    ports.notifier = std::make_unique<DBusNotifier>();
    ports.taskbar = std::make_unique<LauncherTaskbar>(window);
#endif
    ports.tray = std::move(tray);
    ports.sounds = std::make_unique<QtSounds>();
    ports.window = std::make_unique<QtWindow>(window);
    return ports;
}

} // namespace orvell::platform
