#pragma once

#include "dev_http.h"
#include "dev_store.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QUrl>
#include <map>
#include <optional>

class QTcpSocket;
class QWebSocket;

namespace devserver {

class RequestGate;
struct RequestHead;

struct RecordedRequest {
    QByteArray method;
    QString rawPath; // percent-encoding kept
    QString rawQuery;
    HeaderList headers;
    QByteArray body;
};

// A planned misbehaviour of the service, for tests of the client's failure handling. Requests to
// the event socket and to the control routes are never faulted.
struct FaultRule {
    QByteArray method;       // empty: any method
    QRegularExpression path; // searched in the raw path (percent-encoding kept); anchor it
    int delayMs = 0;         // wait before the response begins; the route itself (and the events it
                             // pushes) runs at once, and the loop keeps running meanwhile
    std::optional<int> status; // set: answer this status and body instead of the route
    QByteArray body;
    QByteArray contentType = "application/json";
    qint64 truncateAfter = -1; // >= 0: announce the whole length, send this many body bytes, close
    qint64 stallAfter = -1;    // >= 0: announce the whole length, send this many body bytes, then
                               // hold the connection open without another byte
    bool endless = false;      // answer 200 with a chunked body (no length) that never ends
    int times = 1;             // requests it applies to; -1: every one
};

// The local chat service: REST under /api/ and the event socket at /ws on one port.
class DevServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit DevServer(QObject *parent = nullptr);
    ~DevServer() override;

    // Listens on `address`; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 start(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    QUrl baseUrl() const { return m_baseUrl; }

    Store &store() { return m_store; }
    Router &router() { return m_router; }

    // Sends an event to every socket of the user.
    void push(qint64 userId, const QJsonObject &event);
    // Sends any frame (not necessarily an event, not necessarily JSON) to every socket of the
    // user (all users with 0).
    void pushFrame(qint64 userId, const QByteArray &payload, bool binary);
    // Sends an event to every member of a guild, or every participant of a conversation.
    void pushToGuild(const Guild &guild, const QJsonObject &event);
    void pushToChannel(const Channel &channel, const QJsonObject &event);
    // Tells "presence" of the user to the user and to everyone who shares a server, a
    // conversation or a friendship (requests included) with them.
    void pushPresence(qint64 userId);
    QList<qint64> presenceAudience(qint64 userId) const;

    // Every request line, header and body, for tests that check what the client sent.
    const QList<RecordedRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Every text frame a client sent on its event socket, with the sender, in order.
    const QList<std::pair<qint64, QString>> &clientMessages() const { return m_clientMessages; }
    // Records requests and client frames. On by default; a long-running service turns it off so
    // that neither piles up.
    void setRecordRequests(bool on) { m_recordRequests = on; }
    int socketCount() const { return static_cast<int>(m_sockets.size()); }
    // Closes every event socket of the user (all users with 0) from the service's side.
    void closeSockets(qint64 userId = 0, int closeCode = 1001);
    // Stalled event sockets of the user (all users with 0) stay open but are neither read nor
    // answered, pings included, like a connection whose path died silently. Sockets opened
    // later are not stalled.
    void stallSockets(qint64 userId, bool stalled);
    // Off: accepted event sockets are never greeted with "hello".
    void setGreeting(bool on) { m_greeting = on; }

    // Fault hooks: the first rule that matches a request applies; each use counts down `times`.
    void addFault(FaultRule rule);
    void clearFaults() { m_faults.clear(); }
    int faultCount() const { return static_cast<int>(m_faults.size()); }

    // Ends a session as if it expired: REST answers 401 and the sockets opened with it close
    // with code 4001. Returns whether the token was a session.
    bool revokeToken(const QString &token);
    // Ends every session of the user; returns how many there were.
    int revokeSessions(qint64 userId);

    // Adds the /_control/ routes (no session needed) that drive the hooks above from outside
    // the process. Off unless asked for: anyone who reaches the port could use them.
    void enableControl();
    bool controlEnabled() const { return m_controlEnabled; }

    // The media server address handed out with voice tokens.
    QString voiceUrl() const { return m_voiceUrl; }
    void setVoiceUrl(const QString &url) { m_voiceUrl = url; }
    // What voice tokens are signed with, and what the media server checks them with. The secret
    // is random per run unless set (from the command line or the environment).
    QString voiceApiKey() const { return m_voiceApiKey; }
    QByteArray voiceSecret() const { return m_voiceSecret; }
    void setVoiceSecret(const QByteArray &secret) { m_voiceSecret = secret; }
    // The largest message attachment accepted (500 MiB); tests lower it.
    qint64 messageUploadLimit() const { return m_messageUploadLimit; }
    void setMessageUploadLimit(qint64 bytes) { m_messageUploadLimit = bytes; }

signals:
    void socketsChanged();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    std::optional<HttpReply> screen(const RequestHead &head);
    std::optional<HttpReply> refuseControl(const QHttpServerRequest &request,
                                           const QTcpSocket *socket) const;
    void acceptWebSockets();
    void socketClosed(QWebSocket *socket, qint64 userId);
    void clientMessage(qint64 userId, const QString &text);
    void joinVoice(qint64 userId, const QJsonObject &message);
    void updateVoice(qint64 userId, const QJsonObject &message);
    void leaveVoice(qint64 userId);
    void pushVoice(qint64 guildId, qint64 channelId, const QJsonObject &event);
    HttpReply route(Call &call);
    std::optional<FaultRule> takeFault(const QByteArray &method, const QString &path);
    void sendReply(QTcpSocket *socket, const HttpReply &reply, int delayMs = 0,
                   qint64 truncateAfter = -1);
    void sendStalling(QTcpSocket *socket, const HttpReply &reply, const FaultRule &fault);
    void registerRoutes();

    Store m_store;
    Router m_router;
    QUrl m_baseUrl;
    QList<RecordedRequest> m_requests;
    QList<std::pair<qint64, QString>> m_clientMessages;
    std::multimap<qint64, QWebSocket *> m_sockets; // user id -> open sockets
    QHash<QWebSocket *, QString> m_socketTokens;   // the session each socket was opened with
    std::vector<FaultRule> m_faults;
    RequestGate *m_gate = nullptr;
    bool m_greeting = true;
    bool m_controlEnabled = false;
    bool m_recordRequests = true;
    QString m_voiceUrl = QStringLiteral("ws://127.0.0.1:7880");
    QString m_voiceApiKey = QStringLiteral("orvell-dev");
    QByteArray m_voiceSecret;
    qint64 m_messageUploadLimit = 524'288'000;
};

// Route groups, one file each, so that a feature's routes and the events they push sit together.
void addSessionRoutes(DevServer &server);
void addBootstrapRoutes(DevServer &server);
void addFileRoutes(DevServer &server);    // files and uploads
void addMessageRoutes(DevServer &server); // messages, reactions, pins, polls, threads, search
void addGuildRoutes(DevServer &server);   // servers, invites, channels, categories, layout
void addSocialRoutes(DevServer &server);  // me, status, password, users, friends, conversations
void addAdminRoutes(DevServer &server);   // roles, members, bans, emoji, stickers, sounds, audit
void addControlRoutes(DevServer &server); // /_control/: fault hooks from outside the process

// The refusal for an upload of that purpose and size; nullopt when the size is allowed.
std::optional<HttpError> uploadTooLarge(const DevServer &server, const QString &purpose,
                                        qint64 bytes);

} // namespace devserver
