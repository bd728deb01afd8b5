#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

namespace orvell {

// Wire string = enumerator name.
enum class ChannelKind { text, voice, dm, group, thread };
enum class Presence { online, idle, dnd, offline };
enum class NotifyLevel { all, mentions, none };

QString channelKindName(ChannelKind kind);
// "voice", "dm", "group", "thread" map to their kinds; anything else, absent included, is text.
ChannelKind parseChannelKind(const QJsonValue &value);

QString presenceName(Presence presence);
// How a presence is written out to the user: "В сети", "Неактивен", "Не беспокоить", "Не в сети".
QString presenceLabel(Presence presence);
// Known names map to their values; anything else is online when `online` is set, else offline.
Presence parsePresence(const QJsonValue &value, bool online = false);

QString notifyLevelName(NotifyLevel level);
// "all" and "none" map to their values; anything else is mentions.
NotifyLevel parseNotifyLevel(const QJsonValue &value);

// Bits of a role's permissions and of the user's effective permissions in a server.
enum class Permission : qint64 {
    administrator = 1,
    manageServer = 2,
    manageChannels = 4,
    kickMembers = 8,
    banMembers = 16,
    manageMessages = 32,
    manageRoles = 64,
    manageExpressions = 128, // emoji, stickers and sounds
    viewAuditLog = 256,
};

// Administrator passes every check.
bool hasPermission(qint64 permissions, Permission permission);

struct PermissionInfo {
    Permission bit;
    QString label;
    QString description;
};

// Every bit in ascending order, with the texts of the role editor.
const QList<PermissionInfo> &permissionTable();

} // namespace orvell
