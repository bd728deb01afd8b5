#pragma once

// Makes the quick switcher's list, the shortcuts' steps and the shortcuts help's table known
// to QML.

#include "switcher_model.h"

#include <QQmlEngine>

namespace orvell::qml {

struct SwitcherModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::SwitcherModel)
    QML_NAMED_ELEMENT(SwitcherModel)
};

struct KeyNavigatorForeign {
    Q_GADGET
    QML_FOREIGN(orvell::KeyNavigator)
    QML_NAMED_ELEMENT(KeyNavigator)
};

struct ShortcutTableModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ShortcutTableModel)
    QML_NAMED_ELEMENT(ShortcutTableModel)
};

} // namespace orvell::qml
