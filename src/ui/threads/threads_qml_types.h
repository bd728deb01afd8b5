/*
 * Registers the thread classes with QML through foreign wrappers, so their own headers carry no
 * QML macros; the views and the actions can be created in QML, while the rules are a singleton.
 */
#pragma once

// Makes the thread views, the thread store calls and the thread rules ("ThreadRules") known
// to QML.

#include "thread_rules.h"
#include "thread_views.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

struct ThreadRulesForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ThreadRules)
    QML_NAMED_ELEMENT(ThreadRules)
    QML_SINGLETON
public:
    // The engine calls this when it first needs the singleton and then owns the object.
    static orvell::ThreadRules *create(QQmlEngine *, QJSEngine *)
    {
        return new orvell::ThreadRules;
    }
};

struct ThreadListModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ThreadListModel)
    QML_NAMED_ELEMENT(ThreadListModel)
};

struct ThreadChipViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ThreadChipView)
    QML_NAMED_ELEMENT(ThreadChipView)
};

struct ThreadIntroViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ThreadIntroView)
    QML_NAMED_ELEMENT(ThreadIntroView)
};

struct ThreadActionsForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ThreadActions)
    QML_NAMED_ELEMENT(ThreadActions)
};

} // namespace orvell::qml
