#pragma once

// Makes the server and channel dialogs' C++ side known to QML: their rules as the singleton
// "DialogRules" and the invite dialog's view of a server.

#include "dialog_rules.h"
#include "invite_view.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

struct DialogRulesForeign {
    Q_GADGET
    QML_FOREIGN(orvell::DialogRules)
    QML_NAMED_ELEMENT(DialogRules)
    QML_SINGLETON
public:
    static orvell::DialogRules *create(QQmlEngine *, QJSEngine *)
    {
        return new orvell::DialogRules;
    }
};

struct InviteViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::InviteView)
    QML_NAMED_ELEMENT(InviteView)
};

} // namespace orvell::qml
