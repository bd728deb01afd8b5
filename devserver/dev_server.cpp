#include "dev_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

namespace devserver {

Q_LOGGING_CATEGORY(lcDevServer, "orvell.devserver")

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    default:
        return "OTHER";
    }
}

QByteArray reasonPhrase(int status)
{
    const QMetaEnum meta = QMetaEnum::fromType<QHttpServerResponder::StatusCode>();
    const char *key = meta.valueToKey(status);
    return key ? QByteArray(key) : QByteArray("Status");
}

const QString kUnauthorized = QStringLiteral("Сессия недействительна. Войдите снова.");

} // namespace

DevServer::DevServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this,
            &DevServer::acceptWebSockets);
    registerRoutes();
}

DevServer::~DevServer()
{
    // The sockets are children and die with the server; their handlers must not run meanwhile.
    for (auto &[userId, socket] : m_sockets)
        socket->disconnect(this);
}

void DevServer::registerRoutes()
{
    addSessionRoutes(*this);
    addBootstrapRoutes(*this);
    addFileRoutes(*this);
    addMessageRoutes(*this);
    addGuildRoutes(*this);
    addSocialRoutes(*this);
    addAdminRoutes(*this);
}

quint16 DevServer::start(const QHostAddress &address, quint16 port)
{
    const quint16 bound = listen(address, port);
    if (bound == 0)
        return 0;
    m_baseUrl = QUrl(QStringLiteral("http://%1:%2").arg(address.toString()).arg(bound));
    return bound;
}

bool DevServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QUrl url = request.url();
    const QString path = url.path(QUrl::FullyEncoded);
    // The upgrade itself is answered by the WebSocket layer; it only needs to be claimed here.
    if (path == QLatin1String("/ws") &&
        request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return true;

    Call call;
    call.method = methodName(request.method());
    call.rawPath = path;
    call.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    call.headers = request.headers();
    call.body = request.body();
    m_requests.append({call.method, path, url.query(QUrl::FullyEncoded), call.headers, call.body});

    const auto match = m_router.match(call.method, path);
    if (!match) {
        writeReply(request, socket, errorReply(404, QStringLiteral("Не найдено")));
        return true;
    }
    call.args = match->args;

    HttpReply reply;
    try {
        if (match->access == Router::Access::SignedIn) {
            const QByteArray auth = call.header("authorization");
            const QString token =
                auth.startsWith("Bearer ") ? QString::fromLatin1(auth.mid(7)) : QString();
            call.userId = token.isEmpty() ? 0 : m_store.sessionUser(token);
            if (call.userId == 0 || !m_store.user(call.userId))
                throw HttpError{401, kUnauthorized, {}};
        }
        reply = (*match->handler)(call);
    } catch (const HttpError &error) {
        reply = errorReply(error.status, error.message, error.code);
    }
    writeReply(request, socket, reply);
    return true;
}

void DevServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    writeReply(request, socket, errorReply(404, QStringLiteral("Не найдено")));
}

void DevServer::writeReply(const QHttpServerRequest &request, QTcpSocket *socket,
                           const HttpReply &reply)
{
    Q_UNUSED(request);
    // Written by hand: the responder's header list type only takes brace lists.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                      reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[key, value] : reply.headers)
        head += key + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    socket->write(head);
    socket->write(reply.body);
}

void DevServer::acceptWebSockets()
{
    while (hasPendingWebSocketConnections()) {
        QWebSocket *socket = nextPendingWebSocketConnection().release();
        socket->setParent(this);
        const QUrlQuery query(socket->requestUrl());
        const qint64 userId =
            m_store.sessionUser(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
        if (userId == 0 || !m_store.user(userId)) {
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            // Closed from the next loop turn: the handshake is still on the stack here.
            QMetaObject::invokeMethod(
                socket,
                [socket] {
                    socket->close(QWebSocketProtocol::CloseCode(4001),
                                  QStringLiteral("unauthorized"));
                },
                Qt::QueuedConnection);
            continue;
        }
        m_sockets.emplace(userId, socket);
        m_store.connections[userId] += 1;
        connect(socket, &QWebSocket::disconnected, this, [this, socket, userId] {
            for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
                if (it->second == socket) {
                    m_sockets.erase(it);
                    m_store.connections[userId] -= 1;
                    break;
                }
            }
            socket->deleteLater();
            emit socketsChanged();
        });
        socket->sendTextMessage(QStringLiteral(R"({"type":"hello"})"));
        emit socketsChanged();
    }
}

void DevServer::push(qint64 userId, const QJsonObject &event)
{
    const QString text = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    const auto [first, last] = m_sockets.equal_range(userId);
    for (auto it = first; it != last; ++it)
        it->second->sendTextMessage(text);
}

void DevServer::closeSockets(qint64 userId, int closeCode)
{
    QList<QWebSocket *> doomed;
    for (const auto &[owner, socket] : m_sockets) {
        if (userId == 0 || owner == userId)
            doomed << socket;
    }
    for (QWebSocket *socket : doomed)
        socket->close(QWebSocketProtocol::CloseCode(closeCode));
}

void DevServer::pushToGuild(const Guild &guild, const QJsonObject &event)
{
    for (const auto &[userId, member] : guild.members)
        push(userId, event);
}

void DevServer::pushToChannel(const Channel &channel, const QJsonObject &event)
{
    if (!channel.isConversation()) {
        if (const Guild *guild = m_store.guild(channel.guildId))
            pushToGuild(*guild, event);
        return;
    }
    for (qint64 userId : channel.memberIds)
        push(userId, event);
}

} // namespace devserver
