#include "records/enums.h"

namespace orvell {

QString channelKindName(ChannelKind kind)
{
    switch (kind) {
    case ChannelKind::voice:
        return QStringLiteral("voice");
    case ChannelKind::dm:
        return QStringLiteral("dm");
    case ChannelKind::group:
        return QStringLiteral("group");
    case ChannelKind::thread:
        return QStringLiteral("thread");
    case ChannelKind::text:
        break;
    }
    return QStringLiteral("text");
}

ChannelKind parseChannelKind(const QJsonValue &value)
{
    const QString name = value.toString();
    if (name == QLatin1String("voice"))
        return ChannelKind::voice;
    if (name == QLatin1String("dm"))
        return ChannelKind::dm;
    if (name == QLatin1String("group"))
        return ChannelKind::group;
    if (name == QLatin1String("thread"))
        return ChannelKind::thread;
    return ChannelKind::text;
}

QString presenceLabel(Presence presence)
{
    switch (presence) {
    case Presence::online:
        return QStringLiteral("В сети");
    case Presence::idle:
        return QStringLiteral("Неактивен");
    case Presence::dnd:
        return QStringLiteral("Не беспокоить");
    case Presence::offline:
        break;
    }
    return QStringLiteral("Не в сети");
}

QString presenceName(Presence presence)
{
    switch (presence) {
    case Presence::online:
        return QStringLiteral("online");
    case Presence::idle:
        return QStringLiteral("idle");
    case Presence::dnd:
        return QStringLiteral("dnd");
    case Presence::offline:
        break;
    }
    return QStringLiteral("offline");
}

Presence parsePresence(const QJsonValue &value, bool online)
{
    const QString name = value.toString();
    if (name == QLatin1String("online"))
        return Presence::online;
    if (name == QLatin1String("idle"))
        return Presence::idle;
    if (name == QLatin1String("dnd"))
        return Presence::dnd;
    if (name == QLatin1String("offline"))
        return Presence::offline;
    return online ? Presence::online : Presence::offline;
}

QString notifyLevelName(NotifyLevel level)
{
    switch (level) {
    case NotifyLevel::all:
        return QStringLiteral("all");
    case NotifyLevel::none:
        return QStringLiteral("none");
    case NotifyLevel::mentions:
        break;
    }
    return QStringLiteral("mentions");
}

NotifyLevel parseNotifyLevel(const QJsonValue &value)
{
    const QString name = value.toString();
    if (name == QLatin1String("all"))
        return NotifyLevel::all;
    if (name == QLatin1String("none"))
        return NotifyLevel::none;
    return NotifyLevel::mentions;
}

bool hasPermission(qint64 permissions, Permission permission)
{
    const qint64 bit = static_cast<qint64>(permission);
    return (permissions & static_cast<qint64>(Permission::administrator)) != 0 ||
           (permissions & bit) == bit;
}

const QList<PermissionInfo> &permissionTable()
{
    static const QList<PermissionInfo> table{
        {Permission::administrator, QStringLiteral("Администратор"),
         QStringLiteral("Все права, включая управление ролями")},
        {Permission::manageServer, QStringLiteral("Управлять сервером"),
         QStringLiteral("Название, значок, приглашения")},
        {Permission::manageChannels, QStringLiteral("Управлять каналами"),
         QStringLiteral("Создавать, переименовывать, удалять и сортировать каналы")},
        {Permission::kickMembers, QStringLiteral("Выгонять участников"),
         QStringLiteral("Удалять участников с сервера")},
        {Permission::banMembers, QStringLiteral("Банить участников"),
         QStringLiteral("Выгонять навсегда, без возможности вернуться")},
        {Permission::manageMessages, QStringLiteral("Управлять сообщениями"),
         QStringLiteral("Удалять чужие сообщения и закреплять")},
        {Permission::manageRoles, QStringLiteral("Управлять ролями"),
         QStringLiteral("Создавать роли и выдавать их")},
        {Permission::manageExpressions, QStringLiteral("Управлять эмодзи, стикерами и звуками"),
         QStringLiteral("Добавлять, переименовывать и удалять")},
        {Permission::viewAuditLog, QStringLiteral("Просматривать журнал аудита"),
         QStringLiteral("Кто и что менял на сервере")},
    };
    return table;
}

} // namespace orvell
