/*
 * Declares four groups of asynchronous calls that share one ApiClient. Each group keeps just a
 * pointer to that client, so groups can be made and copied freely and all act through the same
 * connection object. A call returns a QCoro::Task to be awaited for its record, list or
 * completion. Arguments are taken by value, so a call that suspends does not depend on the
 * caller's temporaries. A member coroutine keeps `this` as a pointer, so the group object should
 * also stay alive until its task finishes.
 */
#pragma once

#include "api/api_client.h"
#include "records/admin.h"
#include "records/channel.h"
#include "records/enums.h"
#include "records/guild_items.h"
#include "records/message.h"
#include "records/user.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace orvell {

// The groups of calls beyond the session and messaging basics. Each holds the client by
// reference; the client must outlive every call started through it.

struct LayoutChannel {
    // One channel's place in the list that SocialApi::updateLayout takes.
    qint64 id = 0;
    std::optional<qint64> categoryId; // none: not in a category
    int position = 0;
};

// `total` is separate from the list because search() takes an offset: `messages` is one slice and
// can be shorter than `total`.
struct SearchPage {
    int total = 0;
    QList<Message> messages;
};

// One element of SocialApi::bans(). An absent reason stays distinct from an empty one.
struct BanEntry {
    User user;
    std::optional<QString> reason;
};

struct MessageEdit {
    QString content;
    QDateTime createdAt; // local time
};

class SocialApi {
public:
    // Taking a reference rules out a null client; storing it as a pointer keeps the group
    // assignable, which a reference member would not.
    explicit SocialApi(ApiClient &api)
        : m_api(&api)
    {}

    // An omitted text is std::nullopt, which differs from an empty string. Removing the custom
    // status has its own flag, since nullopt already means that none was given.
    QCoro::Task<User> setStatus(std::optional<QString> status = std::nullopt,
                                std::optional<QString> customStatus = std::nullopt,
                                bool clearCustom = false);
    // The new session token, when the service issued one.
    QCoro::Task<std::optional<QString>> changePassword(QString current, QString replacement);
    // Returned as raw JSON, not as a record, so the caller has to check the fields it reads.
    QCoro::Task<QJsonObject> profile(qint64 userId);
    QCoro::Task<void> createChannelIn(qint64 guildId, QString name, ChannelKind kind,
                                      std::optional<qint64> categoryId = std::nullopt);
    QCoro::Task<void> createCategory(qint64 guildId, QString name);
    QCoro::Task<void> renameCategory(qint64 categoryId, QString name);
    QCoro::Task<void> deleteCategory(qint64 categoryId);
    // Each list is optional on its own: std::nullopt leaves that half out of the call, which is
    // not the same as passing an empty list.
    QCoro::Task<void> updateLayout(qint64 guildId,
                                   std::optional<QList<qint64>> categories = std::nullopt,
                                   std::optional<QList<LayoutChannel>> channels = std::nullopt);
    QCoro::Task<SearchPage> search(qint64 guildId, QString query, int offset);
    QCoro::Task<QList<Message>> pins(qint64 channelId);
    QCoro::Task<void> pin(qint64 messageId, bool pinned);
    QCoro::Task<Channel> openDM(QList<qint64> userIds);
    QCoro::Task<void> addGroupMember(qint64 dmId, qint64 userId);
    QCoro::Task<void> leaveGroup(qint64 dmId);
    QCoro::Task<void> renameGroup(qint64 dmId, QString name);
    // To go by id alone, write the first argument out: addFriend(std::nullopt, 42).
    QCoro::Task<void> addFriend(std::optional<QString> username = std::nullopt,
                                std::optional<qint64> userId = std::nullopt);
    QCoro::Task<void> acceptFriend(qint64 userId);
    QCoro::Task<void> removeFriend(qint64 userId);
    // The caller builds the JSON fields. Only creation returns a Role; updateRole() reports
    // nothing but completion.
    QCoro::Task<Role> createRole(qint64 guildId, QJsonObject fields);
    QCoro::Task<void> updateRole(qint64 roleId, QJsonObject fields);
    QCoro::Task<void> deleteRole(qint64 roleId);
    QCoro::Task<void> setMemberRole(qint64 roleId, qint64 userId, bool has);
    QCoro::Task<void> kick(qint64 guildId, qint64 userId);
    QCoro::Task<void> ban(qint64 guildId, qint64 userId);
    QCoro::Task<void> unban(qint64 guildId, qint64 userId);
    QCoro::Task<QList<BanEntry>> bans(qint64 guildId);

private:
    // Not owned.
    ApiClient *m_api;
};

class ThreadsApi {
public:
    explicit ThreadsApi(ApiClient &api)
        : m_api(&api)
    {}

    // A thread is itself a Channel record, so the result can be used wherever a channel is
    // expected.
    QCoro::Task<Channel> createThread(qint64 channelId, QString name,
                                      std::optional<qint64> messageId = std::nullopt);
    QCoro::Task<Channel> renameThread(qint64 threadId, QString name);
    QCoro::Task<Message> sendPoll(qint64 channelId, QString question, QStringList options,
                                  bool multi);
    // Takes option ids, not the texts given to sendPoll(), and a list even for a single choice.
    QCoro::Task<Message> votePoll(qint64 messageId, QList<qint64> optionIds);
    QCoro::Task<Message> closePoll(qint64 messageId);
    QCoro::Task<Message> forwardMessage(qint64 messageId, qint64 channelId, QString content);

private:
    ApiClient *m_api;
};

class EmojiApi {
public:
    explicit EmojiApi(ApiClient &api)
        : m_api(&api)
    {}

    // The image is named by a file id, not passed as bytes, so it needs that id before this call.
    QCoro::Task<void> createEmoji(qint64 guildId, QString name, QString fileId);
    QCoro::Task<void> renameEmoji(qint64 emojiId, QString name);
    QCoro::Task<void> deleteEmoji(qint64 emojiId);
    QCoro::Task<void> createSticker(qint64 guildId, QString name, QString fileId);
    QCoro::Task<void> deleteSticker(qint64 stickerId);
    QCoro::Task<Message> sendSticker(qint64 channelId, qint64 stickerId,
                                     std::optional<qint64> replyToId = std::nullopt);

private:
    ApiClient *m_api;
};

class ModerationApi {
public:
    explicit ModerationApi(ApiClient &api)
        : m_api(&api)
    {}

    QCoro::Task<void> ackGuild(qint64 guildId);
    QCoro::Task<void> setSlowmode(qint64 channelId, int seconds);
    QCoro::Task<QList<AuditEntry>> audit(qint64 guildId, QString action = {},
                                         std::optional<qint64> before = std::nullopt);
    QCoro::Task<QList<MessageEdit>> edits(qint64 messageId);
    // `emoji` has no default because `fileId` follows it; pass std::nullopt for none.
    QCoro::Task<void> createSound(qint64 guildId, QString name, std::optional<QString> emoji,
                                  QString fileId);
    QCoro::Task<void> deleteSound(qint64 soundId);
    QCoro::Task<void> playSound(qint64 soundId);

private:
    ApiClient *m_api;
};

} // namespace orvell
