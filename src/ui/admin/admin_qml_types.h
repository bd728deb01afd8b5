/*
 * The gadgets here hold no data: QML_FOREIGN points the type registration at a class from
 * admin_views.h, and QML_NAMED_ELEMENT sets the name QML code uses, so changing that name breaks
 * the QML that creates the type.
 */
#pragma once

// Makes the server settings window's view models known to QML.

#include "admin_views.h"

#include <QQmlEngine>

namespace orvell::qml {

struct ServerSettingsViewForeign {
    Q_GADGET
    QML_FOREIGN(orvell::ServerSettingsView)
    QML_NAMED_ELEMENT(ServerSettingsView)
};

struct RoleListModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::RoleListModel)
    QML_NAMED_ELEMENT(RoleListModel)
};

struct RoleEditorForeign {
    Q_GADGET
    QML_FOREIGN(orvell::RoleEditor)
    QML_NAMED_ELEMENT(RoleEditor)
};

struct AdminMembersModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::AdminMembersModel)
    QML_NAMED_ELEMENT(AdminMembersModel)
};

struct BanListModelForeign {
    Q_GADGET
    QML_FOREIGN(orvell::BanListModel)
    QML_NAMED_ELEMENT(BanListModel)
};

} // namespace orvell::qml
