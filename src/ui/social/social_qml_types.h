/*
 * Registers types declared elsewhere as QML elements through empty wrapper structs, so the wrapped
 * classes carry no registration macros themselves. The models and the view are created from QML,
 * while the rules are a singleton.
 */
#pragma once

// Makes the home side's lists, the open conversation's view and the rules ("SocialRules")
// known to QML.

#include "social_lists.h"
#include "social_rules.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

struct SocialRulesForeign {
    Q_GADGET
    QML_FOREIGN(orvell::SocialRules)
    QML_NAMED_ELEMENT(SocialRules)
    QML_SINGLETON
public:
    // The engine calls this when QML first needs the singleton and takes ownership of the returned
    // object, so each engine must get a fresh one.
    static orvell::SocialRules *create(QQmlEngine *, QJSEngine *)
    {
        return new orvell::SocialRules;
    }
};

struct DMListModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::DMListModel)
    QML_NAMED_ELEMENT(DMListModel)
};

struct FriendsListModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::FriendsListModel)
    QML_NAMED_ELEMENT(FriendsListModel)
};

struct ContactListModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ContactListModel)
    QML_NAMED_ELEMENT(ContactListModel)
};

struct GroupMemberListModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::GroupMemberListModel)
    QML_NAMED_ELEMENT(GroupMemberListModel)
};

struct ConversationViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ConversationView)
    QML_NAMED_ELEMENT(ConversationView)
};

} // namespace orvell::qml
