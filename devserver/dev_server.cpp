/*
 * Runs an HTTP and WebSocket server for development that answers API calls from one Store and
 * pushes the resulting events to open sockets. A request's head passes screen(); handleRequest()
 * then records the request, picks up a fault and calls route(). acceptWebSockets() admits sockets
 * by session token and enters them in m_sockets, m_socketTokens and m_store.connections, which
 * have to change together; socketClosed() takes them out again. clientMessage() turns client
 * frames into presence, typing and voice changes, and these go out through push() and its
 * relatives. start() records the port that the control routes check, so it has to come before
 * their use.
 */
#include "dev_server.h"

#include "dev_gate.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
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

// Uses the enum's key as the phrase, so 404 reads "NotFound"; a number the enum does not list
// reads "Status".
QByteArray reasonPhrase(int status)
{
    const QMetaEnum meta = QMetaEnum::fromType<QHttpServerResponder::StatusCode>();
    const char *key = meta.valueToKey(status);
    return key ? QByteArray(key) : QByteArray("Status");
}

const QString kUnauthorized = QStringLiteral("Сессия недействительна. Войдите снова.");
// Lies in the range from 4000 to 4999 that the WebSocket protocol leaves to applications.
constexpr int kCloseUnauthorized = 4001;
// A multipart body is its file plus the part's headers and delimiters.
constexpr qint64 kMultipartAllowance = 64 * 1024;

// A peer that connects over IPv4 to a dual-stack socket can show up as an IPv4-mapped IPv6
// address. Converting it back lets isLoopback() recognise it; a real IPv6 address is returned
// unchanged.
QHostAddress plainAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

bool hasHistory(const Channel &channel)
{
    return channel.kind != QLatin1String("voice");
}

// Presence as others see it, to tell whether a change is worth an event.
QPair<QString, bool> presenceKey(const Store &store, qint64 userId)
{
    return {store.presenceOf(userId), store.isOnline(userId)};
}

} // namespace

DevServer::DevServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &DevServer::acceptWebSockets);
    registerRoutes();
    // fillRange() writes whole quint32 values, so the length must be a multiple of four: 24 bytes
    // make six of them, and 32 characters of Base64.
    QByteArray random(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()),
                                          random.size() / 4);
    m_voiceSecret = random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Members are destroyed before QObject deletes the child sockets, so a late disconnected signal
// would run socketClosed() on maps that are already gone.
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

// May be called repeatedly; the flag keeps the control routes from being added twice. It also
// switches on the check in handleRequest().
void DevServer::enableControl()
{
    if (m_controlEnabled)
        return;
    m_controlEnabled = true;
    addControlRoutes(*this);
}

// Returns the port in use, or 0 if listening failed. Asking for port 0 lets the system choose, so
// the number is read back from the gate and stored in m_baseUrl, which refuseControl() compares
// Host headers with.
quint16 DevServer::start(const QHostAddress &address, quint16 port)
{
    auto *gate = new RequestGate([this](const RequestHead &head) { return screen(head); }, this);
    if (!gate->listen(address, port)) {
        qCWarning(lcDevServer) << "cannot listen:" << gate->errorString();
        delete gate;
        return 0;
    }
    bind(gate);
    m_gate = gate;
    const quint16 bound = gate->serverPort();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(bound);
    m_baseUrl = url;
    return bound;
}

// Each path returns true, claiming the request, so an unknown path gets its 404 from route(). The
// order is: leave upgrades to the WebSocket layer, guard the control routes, record, pick a fault,
// produce the reply, send it.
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

    // The control routes steer the hooks; they are neither recorded nor faulted.
    const bool control = path.startsWith(QLatin1String("/_control/"));
    if (control && m_controlEnabled) {
        if (const auto refusal = refuseControl(request, socket)) {
            sendReply(socket, *refusal);
            return true;
        }
    }
    std::optional<FaultRule> fault;
    if (!control) {
        if (m_recordRequests)
            m_requests.append(
                {call.method, path, url.query(QUrl::FullyEncoded), call.headers, call.body});
        // Taken once per request, since a hit uses up one of the rule's times. The request is
        // already recorded, so faulted ones appear in the list too.
        fault = takeFault(call.method, path);
    }

    HttpReply reply;
    // A fault with a status replaces the route: the handler does not run and the store stays
    // unchanged. Without one the real handler runs, and the fault only affects how its reply is
    // delivered.
    if (fault && fault->status) {
        reply.status = *fault->status;
        reply.body = fault->body;
        reply.contentType = fault->contentType;
    } else {
        reply = route(call);
    }
    if (fault && (fault->stallAfter >= 0 || fault->endless)) {
        sendStalling(socket, reply, *fault);
        return true;
    }
    sendReply(socket, reply, fault ? fault->delayMs : 0, fault ? fault->truncateAfter : -1);
    return true;
}

// Runs on the head of every request, before its body is read: a caller without a session, or
// an upload declared larger than allowed, is refused without a byte of the body kept.
std::optional<HttpReply> DevServer::screen(const RequestHead &head)
{
    const QUrl url = QUrl::fromEncoded(head.target);
    const QString path = url.path(QUrl::FullyEncoded);
    const auto match = m_router.match(head.method, path);
    const qint64 length = head.header("content-length").toLongLong();
    // With no declared body there is nothing to spare, and an unknown path gets its 404 from
    // route().
    if (!match || length <= 0)
        return std::nullopt;
    // route() repeats this check once the body is in, which catches a session that ended
    // meanwhile.
    if (match->access == Router::Access::SignedIn) {
        const QByteArray auth = head.header("authorization");
        const QString token =
            auth.startsWith("Bearer ") ? QString::fromLatin1(auth.mid(7)) : QString();
        const qint64 userId = token.isEmpty() ? 0 : m_store.sessionUser(token);
        if (userId == 0 || !m_store.user(userId))
            return errorReply(401, kUnauthorized);
    }
    if (head.method == "POST" && path == QLatin1String("/api/uploads")) {
        const QUrlQuery query(url.query(QUrl::FullyEncoded));
        const QString purpose =
            query.hasQueryItem(QStringLiteral("purpose"))
                ? query.queryItemValue(QStringLiteral("purpose"), QUrl::FullyDecoded)
                : QStringLiteral("message");
        // The declared length covers the whole multipart body, so the allowance is taken off
        // first: 1,065,536 declared bytes are judged as a file of 1,000,000. max() keeps small
        // bodies from going negative.
        if (const auto tooLarge =
                uploadTooLarge(*this, purpose, std::max<qint64>(0, length - kMultipartAllowance)))
            return errorReply(tooLarge->status, tooLarge->message, tooLarge->code);
    }
    return std::nullopt;
}

// The control routes can wreck the service for everyone: only this machine may use them, and
// only in a way a web page cannot forge (a page can neither send JSON across origins without
// asking first, nor name another host in its requests' Host header).
std::optional<HttpReply> DevServer::refuseControl(const QHttpServerRequest &request,
                                                  const QTcpSocket *socket) const
{
    // The port comes from m_baseUrl, so start() must have run. A Host header without the port, or
    // with a different one, does not match.
    const QString port = QString::number(m_baseUrl.port());
    const QString host = QString::fromLatin1(request.value("host")).toLower();
    const bool loopbackHost = host == QLatin1String("127.0.0.1:") + port ||
                              host == QLatin1String("localhost:") + port ||
                              host == QLatin1String("[::1]:") + port;
    if (!plainAddress(socket->peerAddress()).isLoopback() || !loopbackHost)
        return errorReply(403, QStringLiteral("Доступ запрещён"));
    const QByteArray type = request.value("content-type").split(';').first().trimmed();
    if (type.compare("application/json", Qt::CaseInsensitive) != 0)
        return errorReply(415, QStringLiteral("Нужен JSON"));
    return std::nullopt;
}

// Turns whatever a handler does into a reply. HttpError carries its own status and text; any other
// exception is logged and drops out of the try block to the 500 at the end, so nothing thrown by a
// handler gets past this point.
HttpReply DevServer::route(Call &call)
{
    const auto match = m_router.match(call.method, call.rawPath);
    if (!match)
        return errorReply(404, QStringLiteral("Не найдено"));
    call.args = match->args;
    try {
        if (match->access == Router::Access::SignedIn) {
            const QByteArray auth = call.header("authorization");
            const QString token =
                auth.startsWith("Bearer ") ? QString::fromLatin1(auth.mid(7)) : QString();
            // A session may name a user who no longer exists, so both are looked up; handlers can
            // then dereference store.user(call.userId). Public routes skip this and cannot count
            // on userId.
            call.userId = token.isEmpty() ? 0 : m_store.sessionUser(token);
            if (call.userId == 0 || !m_store.user(call.userId))
                throw HttpError{401, kUnauthorized, {}};
        }
        return (*match->handler)(call);
    } catch (const HttpError &error) {
        return errorReply(error.status, error.message, error.code);
    } catch (const std::exception &error) {
        qCWarning(lcDevServer) << "route failed:" << call.method << call.rawPath << error.what();
    } catch (...) {
        qCWarning(lcDevServer) << "route failed:" << call.method << call.rawPath;
    }
    return errorReply(500, QStringLiteral("Внутренняя ошибка сервера"));
}

void DevServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Q_UNUSED(request);
    sendReply(socket, errorReply(404, QStringLiteral("Не найдено")));
}

// A negative truncateAfter sends the whole body; 0 sends just the head and then closes. A delay
// only postpones the write and does not block the server meanwhile.
void DevServer::sendReply(QTcpSocket *socket, const HttpReply &reply, int delayMs,
                          qint64 truncateAfter)
{
    // Written by hand: the responder's header list type only takes brace lists.
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[key, value] : reply.headers)
        head += key + ": " + value + "\r\n";
    // The full size is given even when the body is cut: with truncateAfter 10 and a body of 50
    // bytes the client is promised 50, gets 10 and sees the connection close.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";

    // One write, without waiting for acknowledgements: small answers otherwise sit ~40 ms
    // behind the client's delayed ACK.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (delayMs <= 0 && truncateAfter < 0) {
        socket->write(head + reply.body);
        return;
    }
    // The client may give up while the answer waits; the socket then goes away with it.
    const auto deliver = [socket = QPointer<QTcpSocket>(socket), head, body = reply.body,
                          truncateAfter] {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        socket->write(head);
        if (truncateAfter < 0) {
            socket->write(body);
            return;
        }
        socket->write(body.left(truncateAfter));
        socket->disconnectFromHost(); // after the bytes already queued
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, this, deliver);
    else
        deliver();
}

// Answers that never end: a body that stops partway with the connection left open, or one that
// streams without a length for as long as the client reads.
void DevServer::sendStalling(QTcpSocket *socket, const HttpReply &reply, const FaultRule &fault)
{
    const QByteArray type =
        reply.contentType.isEmpty() ? QByteArray() : "Content-Type: " + reply.contentType + "\r\n";
    // The full length is announced but only stallAfter bytes follow, so the client keeps waiting
    // for the rest on an open connection.
    if (!fault.endless) {
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                      reasonPhrase(reply.status) + "\r\n" + type +
                      "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" +
                      reply.body.left(fault.stallAfter));
        return;
    }
    socket->write("HTTP/1.1 200 OK\r\n" + type + "Transfer-Encoding: chunked\r\n\r\n");
    // One HTTP chunk: the size in hexadecimal (65536 is 10000), the data, and a line break after
    // each. The zero-length chunk that would end the body is never sent.
    const QByteArray chunk =
        QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, '0') + "\r\n";
    auto *pump = new QTimer(socket); // ends with the connection
    connect(pump, &QTimer::timeout, socket, [socket, chunk] {
        // The condition does the work: it tops the send buffer up to about 1 MiB and stops, so a
        // slow reader cannot make it grow without bound.
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 1024 * 1024 && socket->write(chunk) > 0) {
        }
    });
    pump->start(1);
}

// A rule with times 0 is dropped, a positive count runs out, and a negative one stays. A rule with
// a broken pattern is kept but takeFault() skips it.
void DevServer::addFault(FaultRule rule)
{
    if (rule.times == 0)
        return;
    if (!rule.path.isValid())
        qCWarning(lcDevServer) << "fault path never matches:" << rule.path.errorString();
    m_faults.push_back(std::move(rule));
}

// The first matching rule in order of adding wins, and an empty method matches any. A rule with
// times 2 hits twice, then is erased and later rules get their turn. The pattern is searched for
// anywhere in the path unless it is anchored.
std::optional<FaultRule> DevServer::takeFault(const QByteArray &method, const QString &path)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!it->method.isEmpty() && it->method.compare(method, Qt::CaseInsensitive) != 0)
            continue;
        if (!it->path.isValid() || !it->path.match(path).hasMatch())
            continue;
        FaultRule hit = *it;
        if (it->times > 0 && --it->times == 0)
            m_faults.erase(it);
        return hit;
    }
    return std::nullopt;
}

// The session is removed before its sockets are closed, so frames still arriving are ignored and
// the token cannot open a new socket. The sockets are collected first because closing one can lead
// to socketClosed(), which changes m_socketTokens. False means the token was empty or unknown.
bool DevServer::revokeToken(const QString &token)
{
    if (token.isEmpty() || !m_store.sessions.remove(token))
        return false;
    QList<QWebSocket *> doomed;
    for (auto it = m_socketTokens.cbegin(); it != m_socketTokens.cend(); ++it) {
        if (it.value() == token)
            doomed << it.key();
    }
    for (QWebSocket *socket : doomed)
        socket->close(QWebSocketProtocol::CloseCode(kCloseUnauthorized),
                      QStringLiteral("unauthorized"));
    return true;
}

// Tokens are gathered first, as revokeToken() removes entries from the map being walked. Returns
// how many sessions were ended.
int DevServer::revokeSessions(qint64 userId)
{
    QStringList tokens;
    for (auto it = m_store.sessions.cbegin(); it != m_store.sessions.cend(); ++it) {
        if (it.value() == userId)
            tokens << it.key();
    }
    for (const QString &token : tokens)
        revokeToken(token);
    return static_cast<int>(tokens.size());
}

void DevServer::acceptWebSockets()
{
    while (hasPendingWebSocketConnections()) {
        QWebSocket *socket = nextPendingWebSocketConnection().release();
        socket->setParent(this);
        const QUrlQuery query(socket->requestUrl());
        const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        const qint64 userId = m_store.sessionUser(token);
        if (userId == 0 || !m_store.user(userId)) {
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            // Closed from the next loop turn: the handshake is still on the stack here.
            QMetaObject::invokeMethod(
                socket,
                [socket] {
                    socket->close(QWebSocketProtocol::CloseCode(kCloseUnauthorized),
                                  QStringLiteral("unauthorized"));
                },
                Qt::QueuedConnection);
            continue;
        }
        // Read before the connection is counted, so that the comparison further down sees the user
        // come online. Several sockets per user are allowed; a further one normally changes no
        // presence.
        const auto before = presenceKey(m_store, userId);
        m_sockets.emplace(userId, socket);
        m_socketTokens.insert(socket, token);
        m_store.connections[userId] += 1;
        connect(socket, &QWebSocket::disconnected, this,
                [this, socket, userId] { socketClosed(socket, userId); });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket, userId](const QString &text) {
                    // A frame still in flight from a session that just ended changes nothing.
                    if (m_store.sessionUser(m_socketTokens.value(socket)) == userId)
                        clientMessage(userId, text);
                });
        if (m_greeting)
            socket->sendTextMessage(QStringLiteral(R"({"type":"hello"})"));
        if (presenceKey(m_store, userId) != before)
            pushPresence(userId);
        emit socketsChanged();
    }
}

// Undoes what acceptWebSockets() entered. It can be called twice for one socket, by stallSockets()
// and by the disconnected signal; the second call finds no entry and returns, so the count is
// lowered just once.
void DevServer::socketClosed(QWebSocket *socket, qint64 userId)
{
    auto it = m_sockets.begin();
    while (it != m_sockets.end() && it->second != socket)
        ++it;
    if (it == m_sockets.end())
        return;
    const auto before = presenceKey(m_store, userId);
    m_sockets.erase(it);
    m_socketTokens.remove(socket);
    // Only the last connection to go ends idling and the call: closing one of two leaves 1 and the
    // user stays in voice.
    if (--m_store.connections[userId] <= 0) {
        m_store.connections.remove(userId);
        // The service forgets what the connection told it.
        m_store.autoIdle.erase(userId);
        leaveVoice(userId);
    }
    socket->deleteLater();
    if (presenceKey(m_store, userId) != before)
        pushPresence(userId);
    emit socketsChanged();
}

// Frames get no answer: broken JSON, unknown types and wrong field types are dropped silently.
// Recording comes before parsing, so malformed frames are kept as well.
void DevServer::clientMessage(qint64 userId, const QString &text)
{
    if (m_recordRequests)
        m_clientMessages.append({userId, text});
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    const QJsonObject message = doc.object();
    const QString type = message.value(QLatin1String("type")).toString();

    if (type == QLatin1String("idle")) {
        const QJsonValue idle = message.value(QLatin1String("idle"));
        if (!idle.isBool())
            return;
        const auto before = presenceKey(m_store, userId);
        if (idle.toBool())
            m_store.autoIdle.insert(userId);
        else
            m_store.autoIdle.erase(userId);
        if (presenceKey(m_store, userId) != before)
            pushPresence(userId);
    } else if (type == QLatin1String("typing")) {
        const QJsonValue id = message.value(QLatin1String("channelId"));
        const Channel *channel = id.isDouble() ? m_store.channel(id.toInteger()) : nullptr;
        if (!channel || !hasHistory(*channel) || !m_store.canSee(*channel, userId))
            return;
        pushToChannel(
            *channel,
            QJsonObject{{"type", "typing"}, {"channelId", channel->id}, {"userId", userId}});
    } else if (type == QLatin1String("voice_join")) {
        joinVoice(userId, message);
    } else if (type == QLatin1String("voice_update")) {
        updateVoice(userId, message);
    } else if (type == QLatin1String("voice_leave")) {
        leaveVoice(userId);
    }
}

// A user is in one call at a time, so joining while in another moves them. Accepts voice channels
// and conversations the user can see, and ignores the rest.
void DevServer::joinVoice(qint64 userId, const QJsonObject &message)
{
    const QJsonValue id = message.value(QLatin1String("channelId"));
    const Channel *channel = id.isDouble() ? m_store.channel(id.toInteger()) : nullptr;
    if (!channel || !m_store.canSee(*channel, userId))
        return;
    if (channel->kind != QLatin1String("voice") && !channel->isConversation())
        return;
    const bool deafened = message.value(QLatin1String("deafened")).toBool();
    // Being deafened implies being muted, so deafened alone also stores muted as true.
    const VoiceState next{userId, channel->guildId, channel->id,
                          message.value(QLatin1String("muted")).toBool() || deafened, deafened};

    const auto previous = m_store.voiceStates.find(userId);
    if (previous != m_store.voiceStates.end()) {
        const VoiceState old = previous->second;
        // Whoever saw the old call but does not see the new one must still learn of the move.
        const bool elsewhere =
            old.guildId != next.guildId || (old.guildId == 0 && old.channelId != next.channelId);
        // Moving from channel 8 to 9 in one guild needs no voice_leave, as the same people get the
        // new voice_state. From a conversation (guildId 0) to another, or between guilds, the old
        // audience is different and is told separately.
        if (elsewhere) {
            m_store.voiceStates.erase(previous);
            pushVoice(old.guildId, old.channelId,
                      QJsonObject{{"type", "voice_leave"},
                                  {"guildId", old.guildId},
                                  {"channelId", old.channelId},
                                  {"userId", userId}});
        }
    }
    m_store.voiceStates[userId] = next;
    pushVoice(next.guildId, next.channelId,
              QJsonObject{{"type", "voice_state"}, {"state", m_store.voiceStateJson(next)}});
}

// Both flags are replaced each time and a missing one reads as false, so a client has to send the
// full state. Without a call nothing happens.
void DevServer::updateVoice(qint64 userId, const QJsonObject &message)
{
    const auto it = m_store.voiceStates.find(userId);
    if (it == m_store.voiceStates.end())
        return;
    VoiceState &state = it->second;
    state.deafened = message.value(QLatin1String("deafened")).toBool();
    state.muted = message.value(QLatin1String("muted")).toBool() || state.deafened;
    pushVoice(state.guildId, state.channelId,
              QJsonObject{{"type", "voice_state"}, {"state", m_store.voiceStateJson(state)}});
}

// Used for the client's own request and when the last socket closes; does nothing outside a call.
// The state is copied before the erase, because the push still needs the old ids.
void DevServer::leaveVoice(qint64 userId)
{
    const auto it = m_store.voiceStates.find(userId);
    if (it == m_store.voiceStates.end())
        return;
    const VoiceState old = it->second;
    m_store.voiceStates.erase(it);
    pushVoice(old.guildId, old.channelId,
              QJsonObject{{"type", "voice_leave"},
                          {"guildId", old.guildId},
                          {"channelId", old.channelId},
                          {"userId", userId}});
}

// guildId 0 stands for a conversation, found by its channelId. If the guild or channel is gone,
// nobody is told.
void DevServer::pushVoice(qint64 guildId, qint64 channelId, const QJsonObject &event)
{
    if (guildId != 0) {
        if (const Guild *guild = m_store.guild(guildId))
            pushToGuild(*guild, event);
    } else if (const Channel *channel = m_store.channel(channelId)) {
        pushToChannel(*channel, event);
    }
}

// Serialised once for all of the user's sockets. With none open the event is lost, not queued.
void DevServer::push(qint64 userId, const QJsonObject &event)
{
    const QString text = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    const auto [first, last] = m_sockets.equal_range(userId);
    for (auto it = first; it != last; ++it)
        it->second->sendTextMessage(text);
}

void DevServer::pushFrame(qint64 userId, const QByteArray &payload, bool binary)
{
    for (const auto &[owner, socket] : m_sockets) {
        if (userId != 0 && owner != userId)
            continue;
        if (binary)
            socket->sendBinaryMessage(payload);
        else
            socket->sendTextMessage(QString::fromUtf8(payload));
    }
}

// Unlike revokeToken() this leaves the sessions valid, so clients can reconnect with the same
// token. Sockets are collected first because a close can change m_sockets.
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

// Makes a connection go quiet without closing it, and later wakes it. Works on a copy, because
// waking can call socketClosed(), which erases from m_sockets.
void DevServer::stallSockets(qint64 userId, bool stalled)
{
    QList<std::pair<qint64, QWebSocket *>> chosen;
    for (const auto &[owner, socket] : m_sockets) {
        if (userId == 0 || owner == userId)
            chosen.append({owner, socket});
    }
    for (const auto &[owner, socket] : chosen) {
        QTcpSocket *connection =
            m_gate ? m_gate->connectionFrom(socket->peerAddress(), socket->peerPort()) : nullptr;
        if (!connection)
            continue;
        // The web socket learns of its connection only through these signals; the bytes keep
        // arriving meanwhile and wait in the connection's buffer.
        connection->blockSignals(stalled);
        if (stalled)
            continue;
        // Catches up on signals missed while blocked: a connection that died is cleaned up here,
        // and waiting bytes are announced by hand, since their own readyRead was swallowed.
        if (connection->state() != QAbstractSocket::ConnectedState)
            socketClosed(socket, owner); // its close went unheard
        else if (connection->bytesAvailable() > 0)
            emit connection->readyRead();
    }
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

// Collected in a set, so someone sharing three guilds with the user is told once. The user is
// included, which keeps their own sockets up to date. Pending friend requests count as well,
// because the status is not looked at.
QList<qint64> DevServer::presenceAudience(qint64 userId) const
{
    QSet<qint64> audience{userId};
    for (const auto &[id, guild] : m_store.guilds) {
        if (!m_store.isMember(guild, userId))
            continue;
        for (const auto &[memberId, member] : guild.members)
            audience.insert(memberId);
    }
    for (const auto &[id, channel] : m_store.channels) {
        if (channel.isConversation() && channel.memberIds.contains(userId)) {
            for (qint64 memberId : channel.memberIds)
                audience.insert(memberId);
        }
    }
    const auto friends = m_store.friendships.find(userId);
    if (friends != m_store.friendships.end()) {
        for (const auto &[otherId, status] : friends->second)
            audience.insert(otherId);
    }
    return audience.values();
}

// Sends the present state without checking for a change; callers compare presenceKey() or the
// stored status first.
void DevServer::pushPresence(qint64 userId)
{
    const QJsonObject event{{"type", "presence"},
                            {"userId", userId},
                            {"status", m_store.presenceOf(userId)},
                            {"online", m_store.isOnline(userId)}};
    for (qint64 id : presenceAudience(userId))
        push(id, event);
}

} // namespace devserver
