#pragma once

#include "api/api_client.h"
#include "models/channel.h"
#include "models/enums.h"
#include "models/guild.h"
#include "models/user.h"
#include "realtime/realtime.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <map>
#include <optional>

namespace orvell {

class Desktop;
class Prefs;

// What tests replace: the realtime connection's parts and the idle delay.
struct AppStateDeps {
    RealtimeDeps realtime;
    std::chrono::milliseconds idleAfter{600'000};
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
    const std::optional<User> &me() const { return m_me; }
    QString myStatus() const { return m_myStatus; }
    bool doNotDisturb() const { return m_myStatus == QLatin1String("dnd"); }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const QList<GuildPtr> &guilds() const { return m_guilds; }
    const QList<ChannelPtr> &dms() const { return m_dms; }
    const QList<Friend> &friends() const { return m_friends; }
    const QHash<qint64, Presence> &presences() const { return m_presences; }
    std::optional<qint64> selectedGuildId() const { return m_selectedGuildId; }
    std::optional<qint64> selectedDmId() const { return m_selectedDmId; }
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

    // The realtime dispatcher.
    void onEvent(const QJsonObject &event);

signals:
    void changed();
    void notices(const QString &text);
    void jumps(qint64 channelId, qint64 messageId);
    void authFailed(const QString &message);

private:
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> authenticate(QString token, User user);
    QCoro::Task<QList<GuildPtr>> loadGuilds();
    void applyServerText(const QString &text);
    void recordPresence(const Member &member);
    void sortDms();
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

    AppPhase m_phase = AppPhase::starting;
    std::optional<User> m_me;
    QString m_myStatus = QStringLiteral("online");
    std::optional<QString> m_loadError;
    QList<GuildPtr> m_guilds;
    QList<ChannelPtr> m_dms;
    QList<Friend> m_friends;
    QHash<qint64, Presence> m_presences;
    std::optional<qint64> m_selectedGuildId;
    std::optional<qint64> m_selectedDmId;
    std::map<qint64, qint64> m_lastChannelByGuild;
    bool m_windowFocused = true;
    bool m_idle = false;
};

} // namespace orvell
