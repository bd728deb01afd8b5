#pragma once

// Makes the soundboard's list and rules ("SoundRules") known to QML.

#include "sound_lists.h"
#include "sound_rules.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

struct SoundRulesForeign {
    Q_GADGET
    QML_FOREIGN(orvell::SoundRules)
    QML_NAMED_ELEMENT(SoundRules)
    QML_SINGLETON
public:
    static orvell::SoundRules *create(QQmlEngine *, QJSEngine *) { return new orvell::SoundRules; }
};

struct SoundListModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::SoundListModel)
    QML_NAMED_ELEMENT(SoundListModel)
};

} // namespace orvell::qml
