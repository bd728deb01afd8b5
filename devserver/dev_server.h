#pragma once

#include "dev_http.h"
#include "dev_store.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QUrl>

#include <map>

class QWebSocket;

namespace devserver {

struct RecordedRequest {
    QByteArray method;
    QString rawPath; // percent-encoding kept
    QString rawQuery;
    HeaderList headers;
    QByteArray body;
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
    // Sends an event to every member of a guild, or every participant of a conversation.
    void pushToGuild(const Guild &guild, const QJsonObject &event);
    void pushToChannel(const Channel &channel, const QJsonObject &event);

    // Every request line, header and body, for tests that check what the client sent.
    const QList<RecordedRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    int socketCount() const { return static_cast<int>(m_sockets.size()); }
    // Closes every event socket of the user (all users with 0) from the service's side.
    void closeSockets(qint64 userId = 0, int closeCode = 1001);

signals:
    void socketsChanged();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void acceptWebSockets();
    void writeReply(const QHttpServerRequest &request, QTcpSocket *socket, const HttpReply &reply);
    void registerRoutes();

    Store m_store;
    Router m_router;
    QUrl m_baseUrl;
    QList<RecordedRequest> m_requests;
    std::multimap<qint64, QWebSocket *> m_sockets; // user id -> open sockets
};

// Route groups, one file each, so that a feature's routes and the events they push sit together.
void addSessionRoutes(DevServer &server);
void addBootstrapRoutes(DevServer &server);
void addFileRoutes(DevServer &server);     // files and uploads
void addMessageRoutes(DevServer &server);  // messages, reactions, pins, polls, threads, search
void addGuildRoutes(DevServer &server);    // servers, invites, channels, categories, layout
void addSocialRoutes(DevServer &server);   // me, status, password, users, friends, conversations
void addAdminRoutes(DevServer &server);    // roles, members, bans, emoji, stickers, sounds, audit

} // namespace devserver
