#pragma once

#include "records/guild_items.h"
#include "records/user.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace orvell {

// One line of a server's audit log.
struct AuditEntry {
    qint64 id = 0;
    QString action; // action code, e.g. "channel_create"
    std::optional<User> actor;
    std::optional<QString> targetName;
    QJsonObject details; // empty when absent or not an object
    QDateTime createdAt;

    static AuditEntry decode(const QJsonValue &json);
};

struct InviteChannel {
    qint64 id = 0;
    QString name;

    static InviteChannel decode(const QJsonValue &json);
};

// What an invite code leads to, shown before joining.
struct InvitePreview {
    QString name;
    int memberCount = 0;
    QString welcomeMessage;
    QList<Role> roles;             // the roles a joining user may choose
    QList<InviteChannel> channels; // the channels the user may start in

    static InvitePreview decode(const QJsonValue &json);
};

} // namespace orvell
