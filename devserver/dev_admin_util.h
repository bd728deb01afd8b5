#pragma once

// Shared pieces of the guild, social and admin route groups: rights checks, body fields,
// the JSON forms the store does not build, and removing a member with its events.

#include "dev_server.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace devserver::util {

inline QString noRights()
{
    return QStringLiteral("Недостаточно прав");
}
inline QString badRequest()
{
    return QStringLiteral("Некорректный запрос");
}

[[noreturn]] inline void refuse(int status, const QString &message, const QString &code = {})
{
    throw HttpError{status, message, code};
}

// The body as an object; an empty body counts as {} for calls whose keys are all optional.
inline QJsonObject optionalBody(const Call &call)
{
    return call.body.trimmed().isEmpty() ? QJsonObject{} : call.object();
}

inline QJsonObject event(const char *type, QJsonObject payload)
{
    payload.insert(QStringLiteral("type"), QLatin1String(type));
    return payload;
}

// A JSON number without a fraction, inside [min, max].
inline std::optional<qint64> wholeNumber(const QJsonValue &value, qint64 min, qint64 max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Beyond 2^53 a double is no exact integer (and no id of ours is that large).
    if (d != std::floor(d) || std::abs(d) > 9007199254740992.0 || d < double(min) ||
        d > double(max))
        return std::nullopt;
    return static_cast<qint64>(d);
}

inline qint64 requiredNumber(const QJsonObject &body, const char *key, qint64 min, qint64 max)
{
    const auto value = wholeNumber(body.value(QLatin1String(key)), min, max);
    if (!value)
        refuse(400, badRequest());
    return *value;
}

inline bool requiredBool(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isBool())
        refuse(400, badRequest());
    return value.toBool();
}

// A trimmed, non-empty text of at most `maxLength` characters; `emptyMessage` when blank.
inline QString requiredName(const QJsonObject &body, const char *key, int maxLength,
                            const QString &emptyMessage)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString())
        refuse(400, emptyMessage);
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        refuse(400, emptyMessage);
    if (text.size() > maxLength)
        refuse(400, QStringLiteral("Название длиннее %1 символов").arg(maxLength));
    return text;
}

// A stored file named by the client must exist: ids are never turned into anything else.
inline QString knownFile(const Store &store, const QJsonValue &value)
{
    const QString id = value.toString();
    if (!value.isString() || !Store::isFileId(id) || !store.files.count(id))
        refuse(400, QStringLiteral("Файл не найден"));
    return id;
}

// Rights

inline bool hasRight(const Store &store, const Guild &guild, qint64 userId, qint64 bits)
{
    return (store.permissionsIn(guild, userId) & bits) != 0;
}

inline void requireRight(const Store &store, const Guild &guild, qint64 userId, Permission bit)
{
    if (!hasRight(store, guild, userId, qint64(bit)))
        refuse(403, noRights());
}

// Someone outside a guild learns nothing about it: the same answer as for an unknown id.
inline Guild &memberGuild(Store &store, qint64 guildId, qint64 userId,
                          const QString &notFound = QStringLiteral("Сервер не найден"))
{
    Guild *guild = store.guild(guildId);
    if (!guild || !store.isMember(*guild, userId))
        refuse(404, notFound);
    return *guild;
}

// The guild holding a record found by `find`, checked for membership like memberGuild.
template <typename Find>
Guild &memberGuildOf(Store &store, qint64 userId, const QString &notFound, Find find)
{
    for (auto &[id, guild] : store.guilds) {
        if (find(guild)) {
            if (!store.isMember(guild, userId))
                break;
            return guild;
        }
    }
    refuse(404, notFound);
}

template <typename Record>
qsizetype indexOfId(const QList<Record> &list, qint64 id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == id)
            return i;
    }
    return -1;
}

// Role ranks: the highest position among the user's roles, -1 with none.
inline int topRolePosition(const Guild &guild, qint64 userId)
{
    const auto member = guild.members.find(userId);
    int top = -1;
    if (member == guild.members.end())
        return top;
    for (const Role &role : guild.roles) {
        if (member->second.roleIds.contains(role.id))
            top = std::max(top, role.position);
    }
    return top;
}

inline bool isOwnerOrAdmin(const Store &store, const Guild &guild, qint64 userId)
{
    return guild.ownerId == userId ||
           hasRight(store, guild, userId, qint64(Permission::Administrator));
}

// A role manager below the top may only touch roles under their own highest role, and only
// hand out rights they hold themselves; otherwise bit 64 would be a ladder to administrator.
inline void requireRoleReach(const Store &store, const Guild &guild, qint64 userId, int position,
                             qint64 permissions)
{
    if (isOwnerOrAdmin(store, guild, userId))
        return;
    if (position >= topRolePosition(guild, userId))
        refuse(403, QStringLiteral("Эта роль не ниже вашей высшей роли"));
    if ((permissions & ~store.permissionsIn(guild, userId)) != 0)
        refuse(403, QStringLiteral("Нельзя выдать права, которых нет у вас"));
}

// JSON forms

inline QJsonObject categoryJson(const Guild &guild, const Category &category)
{
    return QJsonObject{{"id", category.id},
                       {"guildId", guild.id},
                       {"name", category.name},
                       {"position", category.position}};
}

inline QJsonObject emojiJson(const Guild &guild, const Emoji &emoji)
{
    return QJsonObject{{"id", emoji.id},
                       {"guildId", guild.id},
                       {"name", emoji.name},
                       {"fileId", emoji.fileId},
                       {"animated", emoji.animated}};
}

inline QJsonObject soundJson(const Guild &guild, const Sound &sound)
{
    return QJsonObject{
        {"id", sound.id},         {"guildId", guild.id},
        {"name", sound.name},     {"emoji", sound.emoji ? QJsonValue(*sound.emoji) : QJsonValue()},
        {"fileId", sound.fileId}, {"durationMs", sound.durationMs}};
}

inline QJsonArray rolesJson(const Store &store, const Guild &guild)
{
    QJsonArray roles;
    for (const Role &role : guild.roles)
        roles.append(store.roleJson(guild, role));
    return roles;
}

inline QJsonArray idArray(const QList<qint64> &ids)
{
    QJsonArray array;
    for (qint64 id : ids)
        array.append(id);
    return array;
}

// "guild_layout": every category and where each channel (threads aside) now sits.
inline QJsonObject layoutEvent(const Store &store, const Guild &guild)
{
    QJsonArray categories;
    for (const Category &category : guild.categories)
        categories.append(categoryJson(guild, category));
    QJsonArray channels;
    for (qint64 id : guild.channelIds) {
        const Channel &channel = store.channels.at(id);
        if (channel.kind == QLatin1String("thread"))
            continue;
        channels.append(QJsonObject{
            {"id", channel.id},
            {"categoryId", channel.categoryId ? QJsonValue(*channel.categoryId) : QJsonValue()},
            {"position", channel.position},
            {"name", channel.name}});
    }
    return event("guild_layout",
                 {{"guildId", guild.id}, {"categories", categories}, {"channels", channels}});
}

inline void sortCategories(Guild &guild)
{
    std::stable_sort(guild.categories.begin(), guild.categories.end(),
                     [](const Category &a, const Category &b) { return a.position < b.position; });
}

// Sends each member its own copy of an event whose payload depends on the viewer.
inline void pushPerMember(DevServer &server, const Guild &guild,
                          const std::function<QJsonObject(qint64)> &make)
{
    for (const auto &[userId, member] : guild.members)
        server.push(userId, make(userId));
}

inline QString displayNameOf(const Store &store, qint64 userId)
{
    const auto it = store.users.find(userId);
    return it == store.users.end() ? QString() : it->second.displayName;
}

// Takes a user out of a guild: their voice state there goes too. The user hears why
// ("left", "kicked", "banned"); the others see the member leave.
inline void removeMember(DevServer &server, Guild &guild, qint64 userId, const QString &reason)
{
    Store &store = server.store();
    guild.members.erase(userId);
    store.guildSettings.erase({userId, guild.id});
    const auto voice = store.voiceStates.find(userId);
    if (voice != store.voiceStates.end() && voice->second.guildId == guild.id) {
        const qint64 channelId = voice->second.channelId;
        store.voiceStates.erase(voice);
        server.pushToGuild(
            guild, event("voice_leave",
                         {{"guildId", guild.id}, {"channelId", channelId}, {"userId", userId}}));
    }
    server.push(userId, event("guild_delete", {{"guildId", guild.id}, {"reason", reason}}));
    server.pushToGuild(guild, event("member_leave", {{"guildId", guild.id}, {"userId", userId}}));
}

inline QString newInviteCode(const Store &store)
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    auto *random = QRandomGenerator::system();
    for (;;) {
        QString code;
        for (int i = 0; i < 8; ++i)
            code.append(alphabet.at(random->bounded(int(alphabet.size()))));
        const bool taken =
            std::any_of(store.guilds.begin(), store.guilds.end(),
                        [&code](const auto &entry) { return entry.second.inviteCode == code; });
        if (!taken)
            return code;
    }
}

} // namespace devserver::util
