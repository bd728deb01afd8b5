#pragma once

// Makes the settings' rules ("SettingsRules") and the notification page's model known to QML.

#include "notification_settings.h"
#include "settings_rules.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace orvell::qml {

struct SettingsRulesForeign {
    Q_GADGET
    QML_FOREIGN(orvell::SettingsRules)
    QML_NAMED_ELEMENT(SettingsRules)
    QML_SINGLETON
public:
    static orvell::SettingsRules *create(QQmlEngine *, QJSEngine *)
    {
        return new orvell::SettingsRules;
    }
};

struct NotificationSettingsForeign {
    Q_GADGET
    QML_FOREIGN(orvell::NotificationSettings)
    QML_NAMED_ELEMENT(NotificationSettings)
};

} // namespace orvell::qml
