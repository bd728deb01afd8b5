#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace devserver {

// Ids grow with time: milliseconds since 2024-01-01 times 1024 plus a counter, which keeps
// every id below 2^53 so that clients reading JSON numbers as doubles lose nothing.
class IdGenerator {
public:
    qint64 next() { return at(QDateTime::currentMSecsSinceEpoch()); }
    // An id for a record dated `msecs`; never below an id already handed out.
    qint64 at(qint64 msecs);

    static constexpr qint64 kEpochMs = 1704067200000; // 2024-01-01T00:00:00Z
    static QDateTime timeOf(qint64 id);

private:
    qint64 m_last = 0;
};

struct User {
    qint64 id = 0;
    QString username;
    QString displayName;
    int avatarColor = 0x5865F2;
    std::optional<QString> avatarId;
    std::optional<QString> customStatus;
    QString status = QStringLiteral("online"); // chosen status: online, idle, dnd, invisible
    bool alwaysOnline = false;                 // demo users that look connected
    QByteArray salt;
    QByteArray passwordHash; // empty: the account cannot sign in
};

struct Role {
    qint64 id = 0;
    QString name;
    std::optional<int> color;
    int position = 0;
    qint64 permissions = 0;
    bool hoist = false;
    bool selfAssignable = false;
};

struct Category {
    qint64 id = 0;
    QString name;
    int position = 0;
};

struct Emoji {
    qint64 id = 0;
    QString name;
    QString fileId;
    bool animated = false;
};

struct Sound {
    qint64 id = 0;
    QString name;
    std::optional<QString> emoji;
    QString fileId;
    int durationMs = 0;
};

struct VoiceState {
    qint64 userId = 0;
    qint64 guildId = 0;
    qint64 channelId = 0;
    bool muted = false;
    bool deafened = false;
};

struct Attachment {
    QString id;
    QString filename;
    QString contentType;
    qint64 size = 0;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> kind;
    std::optional<int> durationMs;
    QByteArray waveform;
    bool asFile = false;
};

struct Reaction {
    QString emoji;
    QList<qint64> userIds;
};

struct PollOption {
    qint64 id = 0;
    QString text;
    QList<qint64> userIds;
};

struct Poll {
    QString question;
    QList<PollOption> options;
    bool multi = false;
    bool closed = false;
};

struct Message {
    qint64 id = 0;
    qint64 channelId = 0;
    qint64 authorId = 0;
    QString content;
    QDateTime createdAt;
    std::optional<QDateTime> editedAt;
    std::optional<QDateTime> pinnedAt;
    std::optional<qint64> stickerId;
    std::optional<qint64> replyToId;
    QList<Attachment> attachments;
    QList<Reaction> reactions;
    QList<qint64> mentions;
    std::optional<Poll> poll;
    std::optional<qint64> forwardedFromId;  // the original message
    QList<QPair<QString, QDateTime>> edits; // earlier versions, oldest first
};

struct Channel {
    qint64 id = 0;
    qint64 guildId = 0; // 0: a conversation
    QString name;
    QString kind = QStringLiteral("text"); // text, voice, thread, dm, group
    int position = 0;
    std::optional<qint64> categoryId;
    int slowmodeSeconds = 0;
    std::optional<qint64> parentId;
    std::optional<qint64> starterMessageId;
    std::optional<qint64> creatorId;
    std::optional<qint64> ownerId; // groups
    QList<qint64> memberIds;       // conversations, the owner included
    std::vector<Message> messages; // ascending ids

    bool isConversation() const { return guildId == 0; }
    std::optional<qint64> lastMessageId() const
    {
        return messages.empty() ? std::nullopt : std::optional<qint64>(messages.back().id);
    }
};

struct Member {
    qint64 userId = 0;
    QList<qint64> roleIds;
};

struct Guild {
    qint64 id = 0;
    QString name;
    qint64 ownerId = 0;
    QString inviteCode;
    std::optional<QDateTime> inviteExpiresAt;
    std::optional<int> inviteMaxUses;
    int inviteUses = 0;
    QString welcomeMessage;
    std::optional<QString> iconId;
    QList<Role> roles;
    QList<Category> categories;
    QList<Emoji> emojis;
    QList<Emoji> stickers;
    QList<Sound> sounds;
    QList<qint64> channelIds; // threads included, in creation order
    std::map<qint64, Member> members;
    std::map<qint64, QString> bans; // user id -> reason, empty when none was given
};

struct AuditEntry {
    qint64 id = 0;
    qint64 guildId = 0;
    std::optional<qint64> actorId;
    QString action; // "channel_create", "member_ban", ...
    std::optional<QString> targetType;
    std::optional<qint64> targetId;
    std::optional<QString> targetName;
    QJsonObject details;
    QDateTime createdAt;
};

struct StoredFile {
    QByteArray bytes;
    QString filename;
    QString contentType;
};

// What an upload was taken as: the attachment a message gets when it names the file.
struct Upload {
    Attachment attachment;
    QString purpose; // "message", "voice_note", "emoji", ...
    qint64 ownerId = 0;
};

enum class Permission : qint64 {
    Administrator = 1,
    ManageServer = 2,
    ManageChannels = 4,
    Kick = 8,
    Ban = 16,
    ManageMessages = 32,
    ManageRoles = 64,
    ManageEmoji = 128,
    ViewAudit = 256,
};
constexpr qint64 kAllPermissions = 511;

// The whole service state, in memory. Lookups return nullptr for unknown ids.
class Store {
public:
    IdGenerator ids;
    // PBKDF2 rounds of every password; tests lower it before any account exists, since each
    // sign-in pays for one hash.
    int passwordRounds = 20000;

    std::map<qint64, User> users;
    std::map<qint64, Guild> guilds; // ordered by id: the order servers were made
    std::map<qint64, Channel> channels;
    std::map<QString, StoredFile> files;
    std::map<qint64, VoiceState> voiceStates; // by user id
    // friendships[a][b]: how a sees b: "friend", "outgoing" (a asked), "incoming" (b asked)
    std::map<qint64, std::map<qint64, QString>> friendships;
    std::map<std::pair<qint64, qint64>, qint64> lastRead;           // (user, channel) -> message id
    std::map<std::pair<qint64, qint64>, QJsonObject> guildSettings; // (user, guild)
    std::set<std::pair<qint64, qint64>> mutedChannels;              // (user, channel)
    QHash<QString, qint64> sessions;                                // token -> user id
    QHash<qint64, int> connections;                                 // user id -> open sockets
    QHash<qint64, qint64> threadOfMessage;                          // starter message -> thread
    std::vector<AuditEntry> auditLog;                               // ascending ids
    std::map<QString, Upload> uploads;                              // file id -> upload
    std::set<qint64> autoIdle; // connected users whose client reported inactivity

    // Records one audit entry of a guild; every action route calls it.
    AuditEntry &audit(qint64 guildId, qint64 actorId, const QString &action,
                      const std::optional<QString> &targetType = std::nullopt,
                      std::optional<qint64> targetId = std::nullopt,
                      const std::optional<QString> &targetName = std::nullopt,
                      const QJsonObject &details = {});
    QJsonObject auditJson(const AuditEntry &entry) const;

    // Accounts
    User &addUser(const QString &username, const QString &displayName, const QString &password);
    void setPassword(User &user, const QString &password);
    bool checkPassword(const User &user, const QString &password) const;
    User *userByName(const QString &username);
    QString openSession(qint64 userId);
    qint64 sessionUser(const QString &token) const;

    User *user(qint64 id);
    Guild *guild(qint64 id);
    Channel *channel(qint64 id);
    Message *message(qint64 id, Channel **where = nullptr);
    const Message *message(qint64 id, const Channel **where = nullptr) const;
    // Creates a channel of the guild, appended to its channel order.
    Channel &addChannel(Guild &guild, const QString &name, const QString &kind,
                        std::optional<qint64> categoryId, int position);
    // Appends a message, keeping ids ascending and the message index current.
    Message &post(Channel &channel, Message message);
    // Takes a message out of its channel; false when there is no such message.
    bool removeMessage(qint64 id);

    QString storeFile(const QByteArray &bytes, const QString &filename, const QString &contentType);
    static bool isFileId(const QString &id);

    // Rights
    qint64 permissionsIn(const Guild &guild, qint64 userId) const;
    bool isMember(const Guild &guild, qint64 userId) const { return guild.members.count(userId); }
    bool canSee(const Channel &channel, qint64 userId) const;

    // Presence as others see it: "offline" unless the user is connected (or a demo regular).
    QString presenceOf(qint64 userId) const;
    bool isOnline(qint64 userId) const;

    // JSON forms
    QJsonObject userJson(const User &user) const;
    QJsonObject userJson(qint64 userId) const;
    QJsonObject meJson(const User &user) const;
    QJsonObject memberJson(const Guild *guild, qint64 userId) const;
    QJsonObject roleJson(const Guild &guild, const Role &role) const;
    QJsonObject channelJson(const Channel &channel, qint64 viewerId) const;
    QJsonObject conversationJson(const Channel &channel, qint64 viewerId) const;
    QJsonObject guildSummaryJson(const Guild &guild, qint64 viewerId) const;
    QJsonObject guildDetailJson(const Guild &guild, qint64 viewerId) const;
    QJsonObject messageJson(const Message &message) const;
    QJsonObject attachmentJson(const Attachment &attachment) const;
    QJsonObject voiceStateJson(const VoiceState &state) const;
    QJsonObject friendJson(qint64 otherId, const QString &status) const;

    // Read state as the viewer sees it
    std::optional<qint64> lastReadOf(qint64 userId, qint64 channelId) const;
    int unreadCount(const Channel &channel, qint64 userId) const;
    int mentionCount(const Channel &channel, qint64 userId) const;

private:
    QHash<QString, qint64> m_byUsername;    // lower-cased
    QHash<qint64, qint64> m_messageChannel; // message id -> channel id
};

QString isoTime(const QDateTime &time);

} // namespace devserver
