#pragma once

// Makes the audit log's list and rules ("AuditRules") known to QML.

#include "audit_log_model.h"
#include "audit_rules.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

struct AuditRulesForeign {
    Q_GADGET
    QML_FOREIGN(orvell::AuditRules)
    QML_NAMED_ELEMENT(AuditRules)
    QML_SINGLETON
public:
    static orvell::AuditRules *create(QQmlEngine *, QJSEngine *) { return new orvell::AuditRules; }
};

struct AuditLogModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::AuditLogModel)
    QML_NAMED_ELEMENT(AuditLogModel)
};

} // namespace orvell::qml
