#pragma once

// Makes the poll card's view, the dialog's store call and the poll rules ("PollRules") known
// to QML.

#include "poll_card_model.h"
#include "poll_rules.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

struct PollRulesForeign {
    Q_GADGET
    QML_FOREIGN(orvell::PollRules)
    QML_NAMED_ELEMENT(PollRules)
    QML_SINGLETON
public:
    static orvell::PollRules *create(QQmlEngine *, QJSEngine *) { return new orvell::PollRules; }
};

struct PollCardModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::PollCardModel)
    QML_NAMED_ELEMENT(PollCardModel)
};

struct PollActionsForeign {
    Q_GADGET
    QML_FOREIGN(orvell::PollActions)
    QML_NAMED_ELEMENT(PollActions)
};

} // namespace orvell::qml
