#pragma once

// Makes the window's host known to QML: start-up makes it and hands it to the window.

#include "app_host.h"

#include <QQmlEngine>

namespace orvell::qml {

struct AppHostForeign {
    Q_GADGET
    QML_FOREIGN(orvell::AppHost)
    QML_NAMED_ELEMENT(AppHost)
    QML_UNCREATABLE("The host is made at start-up and given to the window.")
};

} // namespace orvell::qml
