/*
 * Carries out the user's operations on servers: creating, joining, leaving and editing them, and
 * managing their roles, members, emoji, stickers and sounds. Apart from the invite parser, the
 * methods are coroutines that await the API, and a failed request reaches whoever awaits the task
 * as an exception. Those that change local state after a request take a SessionGuard before it and
 * drop the result if the guard has gone stale meanwhile. The mute and notify settings change the
 * local record before the request; the remaining edits only send requests and leave local records
 * alone.
 */
#include "state/guild_actions.h"

#include "api/extension_apis.h"
#include "files/images.h"
#include "records/decode.h"
#include "state/app_state.h"
#include "state/record_store.h"
#include "state/session_guard.h"

#include <algorithm>

namespace orvell {

// Arguments are taken by value so that they live in the coroutine frame across the suspension. A
// null result means the session went stale during the request, not that creation failed; failure
// throws.
QCoro::Task<GuildPtr> GuildActions::createGuild(QString name, QString templateName)
{
    const SessionGuard guard(&m_state);
    const QJsonObject detail = co_await m_api.createGuild(name, templateName);
    if (guard.stale())
        co_return GuildPtr();
    // The record is stored first, because the selection below needs the id of the guild it
    // returns.
    GuildPtr guild = m_host.upsertGuildDetail(detail);
    m_host.notify();
    m_state.selectGuild(guild->id);
    co_return guild;
}

// Accepts a bare code or a whole invite address by keeping what follows the last slash:
// "host/invite/Ab12 " gives "Ab12". Without a slash lastIndexOf returns -1, so mid starts at 0 and
// keeps everything. Text ending in a slash gives an empty string, which joinGuild rejects.
QString GuildActions::inviteCode(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1).trimmed();
}

QCoro::Task<GuildPtr> GuildActions::joinGuild(QString inviteText, QList<qint64> roleIds,
                                              std::optional<qint64> startChannelId)
{
    const QString code = inviteCode(inviteText);
    // Raised locally as an ApiException, before any request, so callers handle it like a refusal
    // from the service.
    if (code.isEmpty())
        throw ApiException(400, QStringLiteral("Введите код приглашения"));
    const SessionGuard guard(&m_state);
    const QJsonObject detail = co_await m_api.joinByInvite(code, roleIds, startChannelId);
    if (guard.stale())
        co_return GuildPtr();
    GuildPtr guild = m_host.upsertGuildDetail(detail);
    m_host.notify();
    // The chosen start channel opens alone: selecting the server first would also open (and
    // mark read) the server's default channel, which the user never sees.
    const ChannelPtr start = startChannelId ? guild->channel(*startChannelId) : nullptr;
    // start is null when no start channel was asked for; the server is then selected in the
    // ordinary way.
    if (start && start->isChat()) {
        m_state.selectChannel(*start);
    } else {
        m_state.selectGuild(guild->id);
        if (start)
            m_state.selectChannel(*start); // a voice channel: counted, nothing opens
    }
    co_return guild;
}

QCoro::Task<void> GuildActions::leaveGuild(qint64 guildId)
{
    // Taken before the await so that it belongs to the session that sent the request. If the
    // request throws, the server stays in the local state.
    const SessionGuard guard(&m_state);
    co_await m_api.leaveGuild(guildId);
    if (!guard.stale())
        m_state.loseGuild(guildId);
}

QCoro::Task<void> GuildActions::deleteGuild(qint64 guildId)
{
    const SessionGuard guard(&m_state);
    co_await m_api.deleteGuild(guildId);
    if (!guard.stale())
        m_state.loseGuild(guildId);
}

QCoro::Task<void> GuildActions::renameGuild(qint64 guildId, QString name)
{
    co_await m_api.updateGuild(guildId, name);
}

QCoro::Task<void> GuildActions::updateGuildWelcome(qint64 guildId, QString text)
{
    // The two nullopt values and the false leave the other settings untouched; they are spelled
    // out only to reach the text parameter.
    co_await m_api.updateGuild(guildId, std::nullopt, std::nullopt, false, text);
}

QCoro::Task<void> GuildActions::setGuildIcon(qint64 guildId, QString fileName,
                                             std::optional<QByteArray> bytes)
{
    // No bytes means "remove the icon", which needs the explicit true flag, since an absent icon
    // id alone means no change, as in renameGuild.
    if (!bytes) {
        co_await m_api.updateGuild(guildId, std::nullopt, std::nullopt, true);
        co_return;
    }
    auto [name, square] = prepareSquareImage(fileName, *bytes);
    // The upload must finish first, because the update refers to the icon by the id it returns.
    const Attachment icon = co_await m_api.upload(name, square, QStringLiteral("guild_icon"));
    co_await m_api.updateGuild(guildId, std::nullopt, icon.id);
}

QCoro::Task<void> GuildActions::setGuildMuted(qint64 guildId, bool muted)
{
    if (const GuildPtr guild = m_state.guildById(guildId)) {
        guild->muted = muted;
        m_records.markGuild(guildId);
        m_host.notify();
    }
    // Kept on failure: the next catch-up corrects it.
    co_await m_api.guildSettings(guildId, muted);
}

QCoro::Task<void> GuildActions::setGuildNotify(qint64 guildId, NotifyLevel level)
{
    // Applies the level locally at once and, unlike setGuildMuted, puts the old one back if the
    // request fails. For an unknown server old stays empty, so the request is still sent but there
    // is nothing to undo.
    const GuildPtr guild = m_state.guildById(guildId);
    const std::optional<NotifyLevel> old = guild ? std::optional(guild->notify) : std::nullopt;
    if (guild) {
        guild->notify = level;
        m_records.markGuild(guildId);
        m_host.notify();
    }
    const SessionGuard guard(&m_state);
    try {
        co_await m_api.guildSettings(guildId, std::nullopt, level);
    } catch (...) {
        if (!guard.stale() && old) {
            // Looked up again because the record may have been replaced or removed during the
            // await.
            if (const GuildPtr current = m_state.guildById(guildId))
                current->notify = *old;
            m_records.markGuild(guildId);
            m_host.notify();
        }
        // Rethrown even after the rollback, so the caller still learns of the failure.
        throw;
    }
}

QCoro::Task<QJsonValue> GuildActions::regenerateInvite(qint64 guildId, int expiresInHours,
                                                       int maxUses)
{
    co_return co_await m_api.regenerateInvite(guildId, expiresInHours, maxUses);
}

QCoro::Task<Role> GuildActions::createRole(qint64 guildId, QJsonObject fields)
{
    co_return co_await SocialApi(m_api).createRole(guildId, fields);
}

QCoro::Task<void> GuildActions::updateRole(qint64 roleId, QJsonObject fields)
{
    co_await SocialApi(m_api).updateRole(roleId, fields);
}

QCoro::Task<void> GuildActions::deleteRole(qint64 roleId)
{
    co_await SocialApi(m_api).deleteRole(roleId);
}

QCoro::Task<void> GuildActions::setMemberRole(qint64 roleId, qint64 userId, bool has)
{
    co_await SocialApi(m_api).setMemberRole(roleId, userId, has);
}

QCoro::Task<void> GuildActions::kick(qint64 guildId, qint64 userId)
{
    co_await SocialApi(m_api).kick(guildId, userId);
}

QCoro::Task<void> GuildActions::ban(qint64 guildId, qint64 userId)
{
    co_await SocialApi(m_api).ban(guildId, userId);
}

QCoro::Task<QList<AuditEntry>> GuildActions::auditLog(qint64 guildId, QString action,
                                                      std::optional<qint64> before)
{
    co_return co_await ModerationApi(m_api).audit(guildId, action, before);
}

QCoro::Task<void> GuildActions::addEmoji(qint64 guildId, QString name, QString fileName,
                                         QByteArray bytes)
{
    // Upload, then create: a failed upload throws here and no emoji is created. Stickers and
    // sounds follow the same two steps, differing in the kind of upload.
    const Attachment file = co_await m_api.upload(fileName, bytes, QStringLiteral("emoji"));
    co_await EmojiApi(m_api).createEmoji(guildId, name, file.id);
}

QCoro::Task<void> GuildActions::renameEmoji(qint64 emojiId, QString name)
{
    co_await EmojiApi(m_api).renameEmoji(emojiId, name);
}

QCoro::Task<void> GuildActions::deleteEmoji(qint64 emojiId)
{
    co_await EmojiApi(m_api).deleteEmoji(emojiId);
}

QCoro::Task<void> GuildActions::addSticker(qint64 guildId, QString name, QString fileName,
                                           QByteArray bytes)
{
    const Attachment file = co_await m_api.upload(fileName, bytes, QStringLiteral("sticker"));
    co_await EmojiApi(m_api).createSticker(guildId, name, file.id);
}

QCoro::Task<void> GuildActions::deleteSticker(qint64 stickerId)
{
    co_await EmojiApi(m_api).deleteSticker(stickerId);
}

QCoro::Task<void> GuildActions::addSound(qint64 guildId, QString name, std::optional<QString> emoji,
                                         QString fileName, QByteArray bytes)
{
    const Attachment file = co_await m_api.upload(fileName, bytes, QStringLiteral("sound"));
    co_await ModerationApi(m_api).createSound(guildId, name, emoji, file.id);
}

QCoro::Task<void> GuildActions::deleteSound(qint64 soundId)
{
    co_await ModerationApi(m_api).deleteSound(soundId);
}

QCoro::Task<void> GuildActions::playSound(qint64 soundId)
{
    co_await ModerationApi(m_api).playSound(soundId);
}

} // namespace orvell
