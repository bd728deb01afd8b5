/*
 * Puts a badge over the main window's taskbar button or flashes it; the icon is read once at
 * construction, while the native handle is looked up on each call and throws DesktopError once the
 * window is gone.
 */
#include "windows/windows_taskbar.h"

#include "windows/taskbar_win.h"

#include <QFile>

namespace orvell::platform {

WindowsTaskbar::WindowsTaskbar(QWindow *window)
    : m_window(window)
{
    // A failed read leaves m_badge empty without throwing; setOverlay reports it when a count of 1
    // or more needs the icon.
    QFile badge(QStringLiteral(":/assets/badge.ico"));
    if (badge.open(QIODevice::ReadOnly))
        m_badge = badge.readAll();
}

void *WindowsTaskbar::handle() const
{
    if (!m_window)
        throw DesktopError(QStringLiteral("the window is gone"));
    return reinterpret_cast<void *>(m_window->winId());
}

void WindowsTaskbar::setOverlay(int count, const QString &description)
{
    if (count < 1) {
        win::clearTaskbarOverlay(handle());
        return;
    }
    if (m_badge.isEmpty())
        throw DesktopError(QStringLiteral("the badge icon could not be loaded"));
    const auto bytes = std::as_bytes(std::span(m_badge.constData(), size_t(m_badge.size())));
    win::setTaskbarOverlay(handle(), bytes, description.toStdWString());
}

void WindowsTaskbar::flash()
{
    win::flashTaskbar(handle());
}

} // namespace orvell::platform
