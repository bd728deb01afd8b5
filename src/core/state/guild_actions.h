#pragma once

#include "records/admin.h"
#include "records/guild.h"
#include "records/guild_items.h"
#include "state/action_group.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace orvell {

// Servers, their roles and members, and their custom emoji, stickers and sounds. Failures reach the
// caller as ApiException.
class GuildActions : public ActionGroup {
public:
    using ActionGroup::ActionGroup;

    // Servers. Failures reach the caller as ApiException.
    QCoro::Task<GuildPtr> createGuild(QString name, QString templateName);
    static QString inviteCode(const QString &text);
    // The code is the text after the last "/", so a whole invite link may be pasted.
    QCoro::Task<GuildPtr> joinGuild(QString inviteText, QList<qint64> roleIds = {},
                                    std::optional<qint64> startChannelId = std::nullopt);
    QCoro::Task<void> leaveGuild(qint64 guildId);
    QCoro::Task<void> deleteGuild(qint64 guildId);
    QCoro::Task<void> renameGuild(qint64 guildId, QString name);
    QCoro::Task<void> updateGuildWelcome(qint64 guildId, QString text);
    // No bytes: the icon is removed.
    QCoro::Task<void> setGuildIcon(qint64 guildId, QString fileName,
                                   std::optional<QByteArray> bytes);
    QCoro::Task<void> setGuildMuted(qint64 guildId, bool muted);
    QCoro::Task<void> setGuildNotify(qint64 guildId, NotifyLevel level);
    QCoro::Task<QJsonValue> regenerateInvite(qint64 guildId, int expiresInHours, int maxUses);
    // Roles and members
    QCoro::Task<Role> createRole(qint64 guildId, QJsonObject fields);
    QCoro::Task<void> updateRole(qint64 roleId, QJsonObject fields);
    QCoro::Task<void> deleteRole(qint64 roleId);
    QCoro::Task<void> setMemberRole(qint64 roleId, qint64 userId, bool has);
    QCoro::Task<void> kick(qint64 guildId, qint64 userId);
    QCoro::Task<void> ban(qint64 guildId, qint64 userId);
    QCoro::Task<QList<AuditEntry>> auditLog(qint64 guildId, QString action = {},
                                            std::optional<qint64> before = std::nullopt);
    // Custom emoji, stickers and sounds
    QCoro::Task<void> addEmoji(qint64 guildId, QString name, QString fileName, QByteArray bytes);
    QCoro::Task<void> renameEmoji(qint64 emojiId, QString name);
    QCoro::Task<void> deleteEmoji(qint64 emojiId);
    QCoro::Task<void> addSticker(qint64 guildId, QString name, QString fileName, QByteArray bytes);
    QCoro::Task<void> deleteSticker(qint64 stickerId);
    QCoro::Task<void> addSound(qint64 guildId, QString name, std::optional<QString> emoji,
                               QString fileName, QByteArray bytes);
    QCoro::Task<void> deleteSound(qint64 soundId);
    QCoro::Task<void> playSound(qint64 soundId);
};

} // namespace orvell
