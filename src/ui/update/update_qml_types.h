#pragma once

// Makes the updater's view known to QML; start-up makes it and the host hands it out.

#include "update_view.h"

#include <QQmlEngine>

namespace orvell::qml {

struct UpdateViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::UpdateView)
    QML_NAMED_ELEMENT(UpdateView)
    QML_UNCREATABLE("The updater's view is made at start-up and given by the host.")
};

} // namespace orvell::qml
