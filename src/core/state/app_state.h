#pragma once

#include "api/api_client.h"
#include "api/extension_apis.h"
#include "realtime/realtime.h"
#include "records/channel.h"
#include "records/enums.h"
#include "records/guild.h"
#include "records/user.h"
#include "state/channel_messages.h"
#include "state/record_store.h"
#include "state/session_guard.h"
#include "state/store_changes.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace orvell {

class Desktop;
class Prefs;

// What tests replace: the realtime connection's parts and the idle delay.
struct AppStateDeps {
    RealtimeDeps realtime;
    std::chrono::milliseconds idleAfter{600'000};
    // Wall time in ms since the epoch, for typing expiry and the edit highlight.
    std::function<qint64()> clock;
};

// Someone typing in a channel, until `expiresAt` (ms since the epoch).
struct TypingEntry {
    qint64 userId = 0;
    qint64 expiresAt = 0;
};

// The central store: a mirror of what the service sent, the session, and every user action.
// Listeners are told once per batch of changes through changed().
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppPhase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY changed)
    Q_PROPERTY(int connection READ connectionValue NOTIFY changed)
    Q_PROPERTY(QString myStatus READ myStatus NOTIFY changed)
    Q_PROPERTY(QString myName READ myName NOTIFY changed)
    Q_PROPERTY(QString serverText READ serverText NOTIFY changed)
    Q_PROPERTY(QVariantList guildSummaries READ guildSummaries NOTIFY changed)

public:
    enum class AppPhase { starting, loading, loggedOut, ready };
    Q_ENUM(AppPhase)

    AppState(Prefs &prefs, Desktop &desktop, AppStateDeps deps = {}, QObject *parent = nullptr);
    ~AppState() override;

    // Session
    QCoro::Task<void> start();
    QCoro::Task<void> retryBootstrap();
    // Failures reach the caller as ApiException; the store stays signed out.
    QCoro::Task<void> login(QString serverText, QString username, QString password);
    QCoro::Task<void> registerAccount(QString serverText, QString username, QString password,
                                      QString displayName);
    void logout();
    void reportActivity();
    void setWindowFocused(bool focused);

    // Screens' entry points: the same operations, started without awaiting. Sign-in failures
    // arrive through authFailed with the text to show.
    Q_INVOKABLE void signIn(const QString &serverText, const QString &username,
                            const QString &password);
    Q_INVOKABLE void signUp(const QString &serverText, const QString &username,
                            const QString &password, const QString &displayName);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void signOut() { logout(); }
    Q_INVOKABLE void activity() { reportActivity(); }
    Q_INVOKABLE void windowFocusChanged(bool focused) { setWindowFocused(focused); }

    // Normalised server text: trimmed, trailing "/" removed, "https://" added without a scheme.
    static QString normaliseServer(const QString &text);

    // State
    AppPhase phase() const { return m_phase; }
    // "starting", "loading", "loggedOut" or "ready", for the screens.
    QString phaseName() const;
    const std::optional<User> &me() const { return m_records.me(); }
    QString myStatus() const { return m_records.myStatus(); }
    bool doNotDisturb() const { return m_records.myStatus() == QLatin1String("dnd"); }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const QList<GuildPtr> &guilds() const { return m_records.guilds(); }
    const QList<ChannelPtr> &dms() const { return m_records.dms(); }
    const QList<Friend> &friends() const { return m_records.friends(); }
    const QHash<qint64, Presence> &presences() const { return m_records.presences(); }
    // The records with their indexes, for views that read them by id.
    const RecordStore &records() const { return m_records; }
    std::optional<qint64> selectedGuildId() const { return m_selectedGuildId; }
    bool windowFocused() const { return m_windowFocused; }
    bool idle() const { return m_idle; }
    RealtimeStatus connection() const { return m_realtime->status(); }
    // Unread mentions of servers and unread messages of conversations that are not muted.
    int totalMentions() const;

    ApiClient &api() { return *m_api; }
    Realtime &realtime() { return *m_realtime; }
    Prefs &prefs() { return m_prefs; }

    // A text for the user, shown briefly by the home screen.
    void notice(const QString &text);

    // The realtime dispatcher. A malformed event changes nothing and is only logged.
    void onEvent(const QJsonObject &event);

    // Live mirror
    GuildPtr guildById(qint64 guildId) const;
    ChannelPtr dmById(qint64 channelId) const;
    // A server channel or thread, else a conversation.
    ChannelPtr channelById(qint64 channelId) const;
    // The channel's history, created empty on first request.
    ChannelMessagesPtr messagesFor(qint64 channelId);
    // The history when one exists, else null.
    ChannelMessagesPtr historyOf(qint64 channelId) const;
    const std::map<qint64, ChannelMessagesPtr> &channelMessages() const
    {
        return m_channelMessages;
    }
    const std::map<qint64, QList<Message>> &pinsCache() const { return m_pinsCache; }
    // Users typing in the channel, in the order they started; unknown users are left out.
    QList<User> typingUsers(qint64 channelId) const;
    bool typingSweeperActive() const { return m_typingTimer.isActive(); }
    // The conversation whose call is ringing.
    std::optional<qint64> incomingCall() const { return m_incomingCall; }
    const QSet<qint64> &declinedCalls() const { return m_declinedCalls; }
    void declineCall(qint64 conversationId);
    bool resyncRunning() const { return m_resyncRunning; }
    qint64 now() const { return m_clock(); }
    // Changes with every sign-in and sign-out (see SessionGuard).
    quint64 sessionSerial() const { return m_session; }

    // The voice controller's hooks: re-announce after a resynchronisation, and the events that
    // concern voice. Either may be empty.
    void setVoiceHooks(std::function<void()> announce,
                       std::function<void(const QJsonObject &)> events);

    // Selection and reading
    std::optional<qint64> selectedDmId() const { return m_selectedDmId; }
    GuildPtr selectedGuild() const;
    ChannelPtr selectedChannel() const;
    bool isViewing(const Channel &channel) const;
    void selectChannel(const Channel &channel);
    void selectGuild(qint64 guildId);
    void selectHome();
    void selectDM(std::optional<qint64> conversationId);
    int channelOpenCount() const { return m_channelOpenCount; }
    // Fetches the page before the oldest loaded message.
    QCoro::Task<void> loadOlder(qint64 channelId);
    void markRead(Channel &channel);
    // A message from an event (fromEvent) or from the answer to the user's own request.
    void applyMessage(Message message, bool fromEvent);
    QCoro::Task<void> refreshNewestPage(qint64 channelId);
    // Opens the channel and pages back until the message is loaded, then emits it on jumps.
    QCoro::Task<void> jumpToMessage(qint64 channelId, qint64 messageId);
    QCoro::Task<void> markGuildRead(qint64 guildId);
    void markAllDMsRead();

    // Writing. Failures reach the caller as ApiException.
    QCoro::Task<void> sendMessage(qint64 channelId, QString text, QStringList attachmentIds = {},
                                  std::optional<qint64> replyToId = std::nullopt,
                                  bool asFile = false, bool compress = false);
    QCoro::Task<void> sendSticker(qint64 channelId, qint64 stickerId,
                                  std::optional<qint64> replyToId = std::nullopt);
    QCoro::Task<void> sendPoll(qint64 channelId, QString question, QStringList options, bool multi);
    QCoro::Task<void> forwardMessage(qint64 messageId, qint64 targetChannelId, QString text);
    QCoro::Task<void> editMessage(Message message, QString text);
    QCoro::Task<void> deleteMessage(qint64 channelId, qint64 messageId);
    QCoro::Task<void> setPinned(qint64 messageId, bool pinned);
    // Applied at once; a failed request undoes only its own change.
    QCoro::Task<void> toggleReaction(qint64 channelId, qint64 messageId, QString emoji);
    void rememberEmoji(const QString &emoji);
    QCoro::Task<void> votePoll(Message message, qint64 optionId);
    QCoro::Task<void> closePoll(qint64 messageId);
    // At most one typing signal every 3 s, whatever the channel.
    void sendTyping(qint64 channelId);
    bool slowmodeExempt(const Channel &channel) const;
    std::chrono::milliseconds slowmodeLeft(const Channel &channel) const;
    void noteSlowmodeError(const Channel &channel, const ApiException &error);
    QCoro::Task<QList<Message>> pins(qint64 channelId);
    QCoro::Task<SearchPage> search(qint64 guildId, QString query, int offset);

    // Servers. Failures reach the caller as ApiException.
    QCoro::Task<GuildPtr> createGuild(QString name, QString templateName);
    // The code is the text after the last "/", so a whole invite link may be pasted.
    QCoro::Task<GuildPtr> joinGuild(QString inviteText, QList<qint64> roleIds = {},
                                    std::optional<qint64> startChannelId = std::nullopt);
    static QString inviteCode(const QString &text);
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

    // Channels, categories and threads
    QCoro::Task<void> createChannel(qint64 guildId, QString name, ChannelKind kind,
                                    std::optional<qint64> categoryId = std::nullopt);
    QCoro::Task<void> renameChannel(qint64 channelId, QString name);
    QCoro::Task<void> deleteChannel(qint64 channelId);
    QCoro::Task<void> setChannelMuted(qint64 channelId, bool muted);
    QCoro::Task<void> setSlowmode(qint64 channelId, int seconds);
    QCoro::Task<void> createCategory(qint64 guildId, QString name);
    QCoro::Task<void> renameCategory(qint64 categoryId, QString name);
    QCoro::Task<void> deleteCategory(qint64 categoryId);
    // Moved at once; a refused move reloads the server.
    QCoro::Task<void> moveCategory(qint64 guildId, qint64 categoryId, int index);
    QCoro::Task<void> moveChannel(qint64 guildId, qint64 channelId,
                                  std::optional<qint64> categoryId, int index);
    // The categories with one moved to `index` (clamped), numbered 0, 1, 2, ... in order.
    static QList<Category> reorderCategories(QList<Category> categories, qint64 categoryId,
                                             int index);
    // Renumbers the target category's channels of the moved one's sort (voice or not) with
    // the channel at `index`; gives the layout request's channel list.
    static QList<LayoutChannel> placeChannel(Guild &guild, const Channel &moved,
                                             std::optional<qint64> categoryId, int index);
    QCoro::Task<ChannelPtr> createThread(qint64 channelId, QString name,
                                         std::optional<qint64> starterMessageId = std::nullopt);
    QCoro::Task<void> renameThread(qint64 threadId, QString name);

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

    // Friends and conversations
    QCoro::Task<void> addFriend(QString username);
    QCoro::Task<void> addFriendById(qint64 userId);
    QCoro::Task<void> acceptFriend(qint64 userId);
    QCoro::Task<void> removeFriend(qint64 userId);
    QCoro::Task<ChannelPtr> openDM(QList<qint64> userIds);
    QCoro::Task<void> addGroupMember(qint64 conversationId, qint64 userId);
    QCoro::Task<void> renameGroup(qint64 conversationId, QString name);
    QCoro::Task<void> leaveGroup(qint64 conversationId);

    // Status, profile and account
    // Shown at once; a refused change shows the old status again.
    QCoro::Task<void> setMyStatus(QString status);
    QCoro::Task<void> setCustomStatus(std::optional<QString> text);
    QCoro::Task<void> updateProfile(std::optional<QString> displayName,
                                    std::optional<int> avatarColor);
    // No bytes: the avatar is removed.
    QCoro::Task<void> setAvatar(QString fileName, std::optional<QByteArray> bytes);
    QCoro::Task<void> changePassword(QString current, QString replacement);

    // Queries
    std::optional<Friend> friendship(qint64 userId) const;
    int pendingFriendRequests() const;
    QList<User> contacts() const;
    QList<ChannelPtr> forwardTargets() const;
    bool canModerate(const Channel &channel) const;
    bool canPin(const Channel &channel) const;
    bool canEditThread(const Channel &thread) const;

    // Lookups
    QString memberName(qint64 userId, std::optional<qint64> guildId = std::nullopt) const;
    Presence presenceOf(qint64 userId) const;
    QList<GuildEmoji> customEmojis(std::optional<qint64> preferGuild = std::nullopt) const;
    std::optional<GuildEmoji>
    customEmojiByName(const QString &name, std::optional<qint64> preferGuild = std::nullopt) const;
    ChannelPtr threadOf(const Message &message) const;
    // The one-line text of a notification: mentions named, attachments described, 200 at most.
    QString previewText(const Message &message, std::optional<qint64> guildId) const;
    // Marks an edited message for the highlight; the mark clears itself.
    void flashMessage(qint64 channelId, qint64 messageId);
    // Plays the removal of a loaded message, then drops it. False when it is not loaded.
    bool removeWithAnimation(qint64 channelId, qint64 messageId);

    // Conversations and servers
    void upsertDm(Channel conversation);
    void removeDm(qint64 conversationId);
    // Drops the server and what belongs to it; `reason` set posts the notice of an event.
    void loseGuild(qint64 guildId, std::optional<QString> reason = std::nullopt);
    User userById(qint64 userId, bool *found) const;

    static constexpr int kPageSize = 50;
    static constexpr qint64 kTypingMs = 6000;
    static constexpr int kFlashMs = 900;
    static constexpr int kFlashClearMs = 950;
    static constexpr int kRemovalMs = 230;
    static constexpr int kAckDelayMs = 600;

signals:
    void changed();
    // What changed, sent with every changed() just before it: views read only their part.
    void recordsChanged(const orvell::StoreChanges &changes);
    void notices(const QString &text);
    void jumps(qint64 channelId, qint64 messageId);
    void authFailed(const QString &message);

private:
    friend class AppStateEvents;

    QCoro::Task<void> bootstrap();
    QCoro::Task<void> resync();
    QCoro::Task<void> resyncPass();
    QCoro::Task<void> refreshGuild(qint64 guildId);
    // The listed servers, each with its detail; a detail that is not an object is undefined.
    QCoro::Task<QList<std::pair<Guild, QJsonValue>>> loadGuildDetails();
    // The server with its detail applied, decoded apart from any live record; none, with a
    // log line, when the detail is malformed.
    static std::optional<Guild> withDetail(Guild guild, const QJsonValue &detail);
    void replaceDms(QList<Channel> conversations);
    void replaceFriends(QList<Friend> friends);
    void forgetGuildData(const Guild &guild);
    void updateIncomingCall(qint64 conversationId);
    void applyReaction(qint64 channelId, qint64 messageId, qint64 userId, const QString &emoji,
                       bool add);
    void noteTyping(qint64 channelId, qint64 userId);
    void clearTyping(qint64 channelId, qint64 userId);
    void sweepTyping();
    void dropHistory(qint64 channelId);
    void voiceEvent(const QJsonObject &payload);
    void prepareOpening(Channel &channel);
    // Prepares the opening of the selected channel when it is not the one opened last (the
    // open one was lost, or the selection moved without a select call); true when it did.
    bool openSelectedIfMoved();
    void notifyServerMessage(const Guild &guild, const Channel &channel, const Message &message,
                             bool mentioned);
    void notifyConversationMessage(const Channel &conversation, const Message &message);
    QCoro::Task<void> settlePage(qint64 channelId);
    void replaceLoaded(Message message);
    GuildPtr upsertGuildDetail(const QJsonObject &detail);
    QCoro::Task<void> reloadAfterFailedMove(qint64 guildId);
    QCoro::Task<void> authenticate(QString token, User user);
    void applyServerText(const QString &text);
    // After a server's detail was applied to its record: indexes and marks follow.
    void detailApplied(const Guild &guild);
    // The one place the token changes: the client's and the stored copy together.
    void setToken(const std::optional<QString> &token);
    void selectAfterLoad();
    void notify();
    void sendIdle(bool idle);
    QString loadErrorText() const { return m_loadError.value_or(QString()); }
    int connectionValue() const { return static_cast<int>(connection()); }
    QString myName() const;
    QString serverText() const;
    QVariantList guildSummaries() const;

    // A result that arrives after sign-out or for an older sign-in changes nothing.
    quint64 m_session = 0;

    Prefs &m_prefs;
    Desktop &m_desktop;
    ApiClient *m_api;
    Realtime *m_realtime;
    QTimer m_idleTimer;
    QTimer m_typingTimer;
    std::function<qint64()> m_clock;

    AppPhase m_phase = AppPhase::starting;
    std::optional<QString> m_loadError;
    RecordStore m_records;
    std::optional<qint64> m_selectedGuildId;
    std::optional<qint64> m_selectedDmId;
    std::map<qint64, qint64> m_lastChannelByGuild;
    // The channel whose opening was prepared last, while it stays the selected one.
    std::optional<qint64> m_openedChannelId;
    int m_channelOpenCount = 0;
    bool m_windowFocused = true;
    bool m_idle = false;

    std::map<qint64, ChannelMessagesPtr> m_channelMessages;
    std::map<qint64, QList<Message>> m_pinsCache;
    std::map<qint64, QList<TypingEntry>> m_typing; // by channel id
    std::map<qint64, QTimer *> m_ackTimers;        // by channel id
    std::map<qint64, qint64> m_slowmodeUntil;      // by channel id, ms since the epoch
    qint64 m_lastTypingSent = 0;
    std::optional<qint64> m_incomingCall;
    QSet<qint64> m_declinedCalls;
    bool m_resyncRunning = false;
    quint64 m_eventsApplied = 0; // events dispatched, so that a server refresh can tell it is stale
    bool m_resyncPending = false;
    std::function<void()> m_voiceAnnounce;
    std::function<void(const QJsonObject &)> m_voiceEvents;
};

} // namespace orvell
