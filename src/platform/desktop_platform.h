#pragma once

#include "desktop/desktop_ports.h"

class QWindow;

namespace orvell::platform {

// The ports of this operating system for the main window. Needs a QApplication (the tray's menu
// is a widget).
DesktopPorts makeDesktopPorts(QWindow *window);

} // namespace orvell::platform
