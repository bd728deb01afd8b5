/*
 * Declares a window port over a QWindow it does not own; the guarded pointer becomes null when
 * that window is destroyed.
 */
#pragma once

#include "desktop/desktop_ports.h"

#include <QPointer>
#include <QWindow>

namespace orvell::platform {

class QtWindow final : public WindowPort {
public:
    explicit QtWindow(QWindow *window);

    void show() override;

private:
    QPointer<QWindow> m_window;
};

} // namespace orvell::platform
