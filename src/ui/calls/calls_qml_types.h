#pragma once

// Makes the direct-call views' state known to QML.

#include "call_views.h"

#include <QQmlEngine>

namespace orvell::qml {

struct IncomingCallViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::IncomingCallView)
    QML_NAMED_ELEMENT(IncomingCallView)
};

struct CallPanelModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::CallPanelModel)
    QML_NAMED_ELEMENT(CallPanelModel)
};

} // namespace orvell::qml
