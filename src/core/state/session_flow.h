#pragma once

#include "records/channel.h"
#include "records/guild.h"
#include "records/user.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace orvell {

class ApiClient;
class Prefs;

// Signing in and out, and loading what the signed-in user sees. The only writer of the token
// (the REST client's copy and the stored one together), of the phase and of the load error.
// Every sign-in and sign-out starts a new session number, so that work begun for an older
// session changes nothing when it completes.
class SessionFlow : public QObject {
public:
    enum class Phase { starting, loading, loggedOut, ready };

    // Everything the first screen needs, fetched before any of it is applied.
    struct Loaded {
        User me;
        QString status;
        QList<GuildPtr> guilds;
        QList<Channel> conversations;
        QList<Friend> friends;
    };

    class Host {
    public:
        // Applies the load to the records and opens the selected channel.
        virtual void sessionLoaded(Loaded loaded) = 0;
        // The phase is ready: live events and activity reports start.
        virtual void sessionReady() = 0;
        // Signed out (the token is already gone): everything of the session is forgotten.
        virtual void sessionEnded() = 0;
        // The phase, the load error or the user changed; listeners are told.
        virtual void sessionChanged() = 0;
        virtual void setMe(User me) = 0;

    protected:
        ~Host() = default;
    };

    SessionFlow(Host &host, ApiClient &api, Prefs &prefs);

    Phase phase() const { return m_phase; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    quint64 sessionSerial() const { return m_serial; }

    // With a stored token, the load; without one, the sign-in screen.
    QCoro::Task<void> start();
    QCoro::Task<void> retryLoad() { return load(); }
    // Failures reach the caller as ApiException; the session stays signed out.
    QCoro::Task<void> login(QString serverText, QString username, QString password);
    QCoro::Task<void> registerAccount(QString serverText, QString username, QString password,
                                      QString displayName);
    void logout();
    // A new token for the same user (after a password change).
    void replaceToken(const QString &token) { setToken(token); }
    // Work still in flight finds a new session number and leaves the store alone.
    void abandon() { ++m_serial; }

    // Trimmed, trailing "/" removed, "https://" added without a scheme.
    static QString normaliseServer(const QString &text);
    // The listed servers, each with its detail; a detail that is not an object is undefined.
    static QCoro::Task<QList<std::pair<Guild, QJsonValue>>> loadGuildDetails(ApiClient &api);
    // The server with its detail applied, decoded apart from any live record; none, with a
    // log line, when the detail is malformed.
    static std::optional<Guild> withDetail(Guild guild, const QJsonValue &detail);

private:
    QCoro::Task<void> authenticate(QString token, User user);
    QCoro::Task<void> load();
    void applyServerText(const QString &text);
    void setToken(const std::optional<QString> &token);

    Host &m_host;
    ApiClient &m_api;
    Prefs &m_prefs;
    Phase m_phase = Phase::starting;
    std::optional<QString> m_loadError;
    quint64 m_serial = 0;
};

} // namespace orvell
