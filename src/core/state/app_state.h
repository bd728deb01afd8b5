#pragma once

#include "api/api_client.h"
#include "api/extension_apis.h"
#include "realtime/realtime.h"
#include "records/channel.h"
#include "records/enums.h"
#include "records/guild.h"
#include "records/user.h"
#include "state/alert_policy.h"
#include "state/channel_actions.h"
#include "state/channel_messages.h"
#include "state/event_dispatcher.h"
#include "state/guild_actions.h"
#include "state/histories.h"
#include "state/navigation.h"
#include "state/people_actions.h"
#include "state/record_store.h"
#include "state/session_flow.h"
#include "state/session_guard.h"
#include "state/store_changes.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace orvell {

class Desktop;
class Prefs;

// What tests replace: the REST client, the realtime connection's parts and the idle delay.
struct AppStateDeps {
    // The service's REST client, shared with whoever else speaks to the service (voice); not
    // owned. Without one the store makes its own.
    ApiClient *api = nullptr;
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
class AppState : public QObject,
                 private EventDispatcher::Host,
                 private SessionFlow::Host,
                 private ActionHost {
    Q_OBJECT
    Q_PROPERTY(AppPhase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY changed)
    Q_PROPERTY(int connection READ connectionValue NOTIFY changed)
    Q_PROPERTY(QString myStatus READ myStatus NOTIFY changed)
    Q_PROPERTY(QString myName READ myName NOTIFY changed)
    Q_PROPERTY(QString serverText READ serverText NOTIFY changed)

public:
    enum class AppPhase { starting, loading, loggedOut, ready };
    Q_ENUM(AppPhase)

    AppState(Prefs &prefs, Desktop &desktop, AppStateDeps deps = {}, QObject *parent = nullptr);
    ~AppState() override;

    // Session
    QCoro::Task<void> start() { return m_flow.start(); }
    QCoro::Task<void> retryBootstrap() { return m_flow.retryLoad(); }
    // Failures reach the caller as ApiException; the store stays signed out.
    QCoro::Task<void> login(QString serverText, QString username, QString password)
    {
        return m_flow.login(std::move(serverText), std::move(username), std::move(password));
    }
    QCoro::Task<void> registerAccount(QString serverText, QString username, QString password,
                                      QString displayName)
    {
        return m_flow.registerAccount(std::move(serverText), std::move(username),
                                      std::move(password), std::move(displayName));
    }
    void logout() { m_flow.logout(); }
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
    static QString normaliseServer(const QString &text)
    {
        return SessionFlow::normaliseServer(text);
    }

    // State
    AppPhase phase() const { return static_cast<AppPhase>(m_flow.phase()); }
    // "starting", "loading", "loggedOut" or "ready", for the screens.
    QString phaseName() const;
    const std::optional<User> &me() const { return m_records.me(); }
    QString myStatus() const { return m_records.myStatus(); }
    bool doNotDisturb() const { return m_records.myStatus() == QLatin1String("dnd"); }
    const std::optional<QString> &loadError() const { return m_flow.loadError(); }
    const QList<GuildPtr> &guilds() const { return m_records.guilds(); }
    const QList<ChannelPtr> &dms() const { return m_records.dms(); }
    const QList<Friend> &friends() const { return m_records.friends(); }
    const QHash<qint64, Presence> &presences() const { return m_records.presences(); }
    // The records with their indexes, for views that read them by id.
    const RecordStore &records() const { return m_records; }
    std::optional<qint64> selectedGuildId() const { return m_navigation.selectedGuildId(); }
    bool windowFocused() const { return m_windowFocused; }
    bool idle() const { return m_idle; }
    RealtimeStatus connection() const { return m_realtime->status(); }
    // Unread mentions of servers and unread messages of conversations that are not muted.
    int totalMentions() const;

    ApiClient &api() { return *m_api; }
    Realtime &realtime() { return *m_realtime; }
    Prefs &prefs() { return m_prefs; }
    // The desktop's services: sounds, notifications, the tray.
    Desktop &desktop() { return m_desktop; }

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
    ChannelMessagesPtr messagesFor(qint64 channelId) { return m_histories.get(channelId); }
    // The history when one exists, else null.
    ChannelMessagesPtr historyOf(qint64 channelId) const { return m_histories.find(channelId); }
    const std::map<qint64, ChannelMessagesPtr> &channelMessages() const
    {
        return m_histories.all();
    }
    const std::map<qint64, QList<Message>> &pinsCache() const { return m_histories.pins(); }
    // Users typing in the channel, in the order they started; unknown users are left out.
    QList<User> typingUsers(qint64 channelId) const;
    bool typingSweeperActive() const { return m_typingTimer.isActive(); }
    // The conversation whose call is ringing.
    std::optional<qint64> incomingCall() const { return m_alerts.incomingCall(); }
    const QSet<qint64> &declinedCalls() const { return m_alerts.declinedCalls(); }
    void declineCall(qint64 conversationId);
    bool resyncRunning() const { return m_resyncRunning; }
    qint64 now() const { return m_clock(); }
    // Changes with every sign-in and sign-out (see SessionGuard).
    quint64 sessionSerial() const { return m_flow.sessionSerial(); }

    // The voice controller's hooks: re-announce after a resynchronisation, and the events that
    // concern voice. Either may be empty.
    void setVoiceHooks(std::function<void()> announce,
                       std::function<void(const QJsonObject &)> events);

    // Selection and reading
    std::optional<qint64> selectedDmId() const { return m_navigation.selectedDmId(); }
    GuildPtr selectedGuild() const { return m_navigation.selectedGuild(); }
    ChannelPtr selectedChannel() const { return m_navigation.selectedChannel(); }
    bool isViewing(const Channel &channel) const;
    void selectChannel(const Channel &channel);
    void selectGuild(qint64 guildId);
    void selectHome();
    void selectDM(std::optional<qint64> conversationId);
    int channelOpenCount() const { return m_navigation.openCount(); }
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

    // The other actions, by what they act on.
    GuildActions &guildActions() { return m_guildActions; }
    ChannelActions &channelActions() { return m_channelActions; }
    PeopleActions &peopleActions() { return m_peopleActions; }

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
    void flashMessage(qint64 channelId, qint64 messageId) override;
    // Plays the removal of a loaded message, then drops it. False when it is not loaded.
    bool removeWithAnimation(qint64 channelId, qint64 messageId) override;

    // Conversations and servers
    void upsertDm(Channel conversation) override;
    void removeDm(qint64 conversationId) override;
    // Drops the server and what belongs to it; `reason` set posts the notice of an event.
    void loseGuild(qint64 guildId, std::optional<QString> reason = std::nullopt) override;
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
    QCoro::Task<void> resync();
    QCoro::Task<void> resyncPass();
    QCoro::Task<void> refreshGuild(qint64 guildId) override;
    void replaceDms(QList<Channel> conversations);
    void replaceFriends(QList<Friend> friends);
    void forgetGuildData(const Guild &guild);
    void applyReaction(qint64 channelId, qint64 messageId, qint64 userId, const QString &emoji,
                       bool add) override;
    void noteTyping(qint64 channelId, qint64 userId) override;
    void clearTyping(qint64 channelId, qint64 userId);
    void sweepTyping();
    void clearDueFlashes();
    void voiceEvent(const QJsonObject &payload) override;
    void prepareOpening(Channel &channel);
    // Prepares the opening of the selected channel when it is not the one opened last (the
    // open one was lost, or the selection moved without a select call); true when it did.
    bool openSelectedIfMoved() override;
    QCoro::Task<void> settlePage(qint64 channelId);
    void replaceLoaded(Message message);
    GuildPtr upsertGuildDetail(const QJsonObject &detail) override;
    // After a server's detail was applied to its record: indexes and marks follow.
    void detailApplied(const Guild &guild) override;
    // What the session flow asks of the store.
    void sessionLoaded(SessionFlow::Loaded loaded) override;
    void sessionReady() override;
    void sessionEnded() override;
    void sessionChanged() override;
    void setMe(User me) override { m_records.setMe(std::move(me)); }
    void notify() override;
    void replaceToken(const QString &token) override { m_flow.replaceToken(token); }
    // The rest of what the event handlers ask of the store.
    void startResync() override;
    void startGuildRefresh(qint64 guildId) override;
    void threadRemoved(qint64 guildId, qint64 threadId, std::optional<qint64> parentId) override
    {
        m_navigation.threadRemoved(guildId, threadId, parentId);
    }
    void applyEventMessage(Message message) override { applyMessage(std::move(message), true); }
    void sendIdle(bool idle);
    QString loadErrorText() const { return loadError().value_or(QString()); }
    int connectionValue() const { return static_cast<int>(connection()); }
    QString myName() const;
    QString serverText() const;

    Prefs &m_prefs;
    Desktop &m_desktop;
    ApiClient *m_api;
    Realtime *m_realtime;
    QTimer m_idleTimer;
    QTimer m_typingTimer;
    // Edit highlights to clear, oldest first: one timer for all of them, since a burst of
    // edits would otherwise leave a timer each.
    struct FlashClear {
        QDeadlineTimer due;
        qint64 channelId = 0;
        qint64 messageId = 0;
        qint64 until = 0;
    };
    std::deque<FlashClear> m_flashClears;
    QTimer m_flashTimer;
    std::function<qint64()> m_clock;
    SessionFlow m_flow{*this, *m_api, m_prefs};

    RecordStore m_records;
    AlertPolicy m_alerts;
    Navigation m_navigation{m_records, m_prefs};
    bool m_windowFocused = true;
    bool m_idle = false;

    Histories m_histories;
    EventDispatcher m_events{*this, m_records, m_histories, m_alerts};
    std::map<qint64, QList<TypingEntry>> m_typing; // by channel id
    std::map<qint64, QTimer *> m_ackTimers;        // by channel id
    std::map<qint64, qint64> m_slowmodeUntil;      // by channel id, ms since the epoch
    qint64 m_lastTypingSent = 0;
    bool m_resyncRunning = false;
    bool m_resyncPending = false;
    std::function<void()> m_voiceAnnounce;
    std::function<void(const QJsonObject &)> m_voiceEvents;

    GuildActions m_guildActions{*this, *this, *m_api, m_records};
    ChannelActions m_channelActions{*this, *this, *m_api, m_records};
    PeopleActions m_peopleActions{*this, *this, *m_api, m_records};
};

} // namespace orvell
