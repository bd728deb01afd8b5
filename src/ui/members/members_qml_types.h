#pragma once

// Makes the member list and the profile card known to QML: the list's model, the card's view
// and its placement as the singleton "ProfileRules".

#include "profile_rules.h"
#include "profile_view.h"
#include "server_members_model.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

struct ServerMembersModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ServerMembersModel)
    QML_NAMED_ELEMENT(ServerMembersModel)
};

struct ProfileViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ProfileView)
    QML_NAMED_ELEMENT(ProfileView)
};

struct ProfileRulesForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ProfileRules)
    QML_NAMED_ELEMENT(ProfileRules)
    QML_SINGLETON
public:
    static orvell::ProfileRules *create(QQmlEngine *, QJSEngine *)
    {
        return new orvell::ProfileRules;
    }
};

} // namespace orvell::qml
