/*
 * Brings the window back to the user, restoring it first if it is minimised, and throws
 * DesktopError if it has been destroyed.
 */
#include "qt_window.h"

namespace orvell::platform {

QtWindow::QtWindow(QWindow *window)
    : m_window(window)
{}

void QtWindow::show()
{
    if (!m_window)
        throw DesktopError(QStringLiteral("the window is gone"));
    // Restoring keeps a maximised window maximised.
    const Qt::WindowStates states = m_window->windowStates();
    if (states & Qt::WindowMinimized)
        m_window->setWindowStates(states & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    // Only a request: the window system may refuse the focus.
    m_window->requestActivate();
}

} // namespace orvell::platform
