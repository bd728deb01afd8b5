#pragma once

#include "desktop/desktop_ports.h"

#include <QByteArray>
#include <QPointer>
#include <QWindow>

namespace orvell::platform {

// The taskbar button of the main window: the overlay badge from ":/assets/badge.ico" and
// flashing, through the Win32 units beside this file.
class WindowsTaskbar final : public TaskbarPort {
public:
    explicit WindowsTaskbar(QWindow *window);

    void setOverlay(int count, const QString &description) override;
    void flash() override;

private:
    void *handle() const;

    QPointer<QWindow> m_window;
    QByteArray m_badge;
};

} // namespace orvell::platform
