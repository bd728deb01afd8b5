/*
 * Runs the event connection as a state machine driven by socket signals, two timers and the
 * network state. connectSocket opens an attempt, a "hello" frame makes it Connected, and a close,
 * a failure or a missed deadline leads to scheduleRetry, which drops the socket and arms the timer
 * that calls connectSocket again. Socket handlers compare their socket with the current one, so
 * that an abandoned attempt cannot disturb its successor. The status handler runs synchronously
 * and may call back into start or stop, so state is checked again wherever work follows a status
 * change.
 */
#include "realtime/realtime.h"

#include "log_text.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <exception>

namespace orvell {

namespace {

Q_LOGGING_CATEGORY(lcRealtime, "orvell.realtime")

// Owner-given functions are called from socket signals and timers: nothing may leak out of them.
template <typename F>
bool callGuarded(const char *what, F &&f)
{
    try {
        f();
        return true;
    } catch (const std::exception &e) {
        // The text may quote what the service sent.
        qCWarning(lcRealtime).noquote()
            << what << "failed:" << logText(QString::fromUtf8(e.what()));
    } catch (...) {
        qCWarning(lcRealtime) << what << "failed";
    }
    return false;
}

} // namespace

Realtime::Realtime(AddressFn address, EventHandler onEvent, StatusHandler onStatus,
                   RealtimeDeps deps, QObject *parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_onEvent(std::move(onEvent))
    , m_onStatus(std::move(onStatus))
    , m_makeSocket(std::move(deps.makeSocket))
    , m_retryTimer(std::move(deps.retryTimer))
    , m_livenessTimer(std::move(deps.livenessTimer))
    , m_deadlines(deps.deadlines)
    , m_jitter(std::move(deps.jitter))
    , m_connectivity(std::move(deps.connectivity))
{
    // Once these defaults are in place, the later code calls the factory, timers, jitter and
    // connectivity without null checks. The address function has no default: calling an empty one
    // throws inside the guard in connectSocket and counts as a failed attempt.
    if (!m_makeSocket)
        m_makeSocket = [] { return std::make_unique<QtRealtimeSocket>(); };
    if (!m_retryTimer)
        m_retryTimer = std::make_unique<QtRetryTimer>();
    if (!m_livenessTimer)
        m_livenessTimer = std::make_unique<QtRetryTimer>();
    if (!m_jitter)
        m_jitter = [] { return QRandomGenerator::global()->generateDouble(); };
    if (!m_connectivity)
        m_connectivity = std::make_unique<SystemConnectivity>();
}

Realtime::~Realtime()
{
    // Unlike stop(), this reports no status, so the owner's handler is not called during
    // destruction.
    m_stopped = true;
    QObject::disconnect(m_connectivitySubscription);
    m_retryTimer->cancel();
    m_livenessTimer->cancel();
    if (m_socket) {
        // Closed quietly; the object itself goes with its parent.
        m_socket->disconnect(this);
        m_socket->close();
    }
}

// Attempts 0 to 3 wait 1, 2, 4 and 8 seconds, later ones 15, each plus the jitter; a negative
// attempt counts as 0. Testing for 4 first also keeps a large count out of the shift. Attempt 2
// with jitter 0.25 gives (4 + 0.25) * 1000 = 4250 ms.
std::chrono::milliseconds Realtime::retryDelay(int attempt, double jitter)
{
    const int base = attempt >= 4 ? 15 : std::min(1 << std::max(attempt, 0), 15);
    return std::chrono::milliseconds(std::llround((base + jitter) * 1000.0));
}

void Realtime::start()
{
    if (!m_stopped)
        return;
    m_stopped = false;
    if (!m_connectivitySubscription)
        m_connectivitySubscription =
            connect(m_connectivity.get(), &Connectivity::onlineChanged, this, &Realtime::setOnline);
    // Read now rather than remembered: the network may have come or gone while we were stopped
    // and not listening.
    m_online = m_connectivity->isOnline();
    // Does nothing while offline; setOnline makes the first attempt when the network returns.
    connectSocket();
}

void Realtime::stop()
{
    m_stopped = true;
    QObject::disconnect(m_connectivitySubscription);
    m_connectivitySubscription = {};
    m_retryTimer->cancel();
    dropSocket();
    // Reported last, so that a handler which calls start() at once does not have its new socket
    // dropped by the steps above.
    setStatus(RealtimeStatus::Offline);
}

// Replaces even a working connection. With the count back at 0, a failure of the new attempt is
// retried after 1 to 2 seconds.
void Realtime::reconnectNow()
{
    if (m_stopped || !m_online)
        return;
    m_retryTimer->cancel();
    dropSocket();
    m_attempt = 0;
    connectSocket();
}

void Realtime::send(const QJsonObject &message)
{
    if (m_status != RealtimeStatus::Connected || !m_socket)
        return;
    try {
        m_socket->sendText(
            QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    } catch (...) {
        // A lost message is no worse than one sent a moment before the socket died.
    }
}

void Realtime::connectSocket()
{
    if (m_stopped || !m_online)
        return;
    dropSocket();
    setStatus(RealtimeStatus::Connecting);
    // The status handler may have stopped or restarted us.
    if (m_stopped || !m_online || m_socket)
        return;

    QUrl url;
    std::unique_ptr<RealtimeSocket> made;
    // If either function throws, no socket is made and the attempt goes into the ordinary
    // back-off.
    callGuarded("realtime socket set-up", [&] {
        url = m_address();
        made = m_makeSocket();
    });
    if (!made) {
        scheduleRetry();
        return;
    }

    // The QObject parent takes over ownership here; m_socket only observes, and dropSocket
    // arranges the deletion.
    RealtimeSocket *socket = made.release();
    socket->setParent(this);
    m_socket = socket;
    connect(socket, &RealtimeSocket::connected, this, [this, socket] {
        if (!isCurrent(socket)) {
            socket->close();
            return;
        }
        // Replaces the handshake deadline, since the timer holds one timeout at a time.
        expectWithin(m_deadlines.hello, "no hello");
    });
    connect(socket, &RealtimeSocket::disconnected, this,
            [this, socket] { onSocketClosed(socket); });
    connect(socket, &RealtimeSocket::failed, this,
            [this, socket](const QString &reason) { onSocketFailed(socket, reason); });
    connect(socket, &RealtimeSocket::textFrame, this,
            [this, socket](const QString &text) { onTextFrame(socket, text); });
    // Binary frames are not part of the protocol; they only show that the path is alive.
    connect(socket, &RealtimeSocket::binaryFrame, this,
            [this, socket] { heardFromService(socket); });
    connect(socket, &RealtimeSocket::pong, this, [this, socket] { heardFromService(socket); });
    // Signals and deadline are in place before open(), so that a failure reported from within that
    // call is already handled.
    expectWithin(m_deadlines.handshake, "handshake timed out");
    socket->open(url);
}

// The text is captured as a bare pointer and read when the timer fires, so callers must pass a
// string literal or something that lives as long.
void Realtime::expectWithin(std::chrono::milliseconds wait, const char *what)
{
    m_livenessTimer->start(wait, [this, what] {
        if (!m_socket)
            return;
        qCDebug(lcRealtime) << "connection ended:" << what;
        scheduleRetry();
    });
}

void Realtime::heardFromService(RealtimeSocket *socket)
{
    // Before the greeting only the greeting counts.
    if (!isCurrent(socket) || m_stopped || m_status != RealtimeStatus::Connected)
        return;
    // Replaces whichever deadline is pending, the next ping or the awaited pong. With the default
    // deadlines a connection that falls silent is pinged after 20 seconds and dropped after 40.
    m_livenessTimer->start(m_deadlines.pingAfter, [this] { pingService(); });
}

void Realtime::pingService()
{
    if (!m_socket)
        return;
    // Armed before the ping: an answer arriving within the call can then replace it, and a ping
    // that throws still ends in a timeout.
    expectWithin(m_deadlines.pongWithin, "no answer to ping");
    callGuarded("realtime ping", [&] { m_socket->ping(); });
}

void Realtime::onSocketClosed(RealtimeSocket *socket)
{
    // Also drops the second report of a failure that Qt signals both as an error and a
    // disconnection: by then the socket is no longer the current one.
    if (!isCurrent(socket))
        return;
    // The reason is the service's own text.
    constexpr int kTooMuchData = 1009;
    // Code and reason are read before scheduleRetry, which lets go of the socket.
    const int code = socket->closeCode();
    if (code == kTooMuchData)
        qCWarning(lcRealtime).noquote() << "connection closed: a message exceeded the size limit:"
                                        << logText(socket->closeReason());
    else
        qCDebug(lcRealtime).noquote()
            << "connection ended: closed with code" << code << logText(socket->closeReason());
    scheduleRetry();
}

void Realtime::onSocketFailed(RealtimeSocket *socket, const QString &reason)
{
    if (!isCurrent(socket))
        return;
    // Never the address: it carries the session token.
    qCDebug(lcRealtime).noquote() << "connection ended:" << logText(reason);
    scheduleRetry();
}

void Realtime::onTextFrame(RealtimeSocket *socket, const QString &text)
{
    if (!isCurrent(socket) || m_stopped)
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Even an unreadable frame proves that the path is alive.
        heardFromService(socket);
        qCDebug(lcRealtime).noquote() << "undecodable frame dropped:" << logText(text);
        return;
    }
    const QJsonObject event = doc.object();
    if (event.value(QLatin1String("type")).toString() == QLatin1String("hello")) {
        // Reset by the greeting and not by the mere connection, so that a service which accepts
        // and then hangs up still meets growing waits.
        m_attempt = 0;
        setStatus(RealtimeStatus::Connected);
        if (!isCurrent(socket) || m_stopped)
            return;
    }
    // Must follow the status change, because frames do not move the deadline until the status is
    // Connected. The greeting itself is passed on to the event handler too.
    heardFromService(socket);
    if (m_onEvent)
        callGuarded("realtime event handler", [&] { m_onEvent(event); });
}

void Realtime::scheduleRetry()
{
    dropSocket();
    if (m_stopped)
        return;
    if (!m_online) {
        setStatus(RealtimeStatus::Offline);
        return;
    }
    setStatus(RealtimeStatus::Connecting);
    if (m_stopped || !m_online || m_socket)
        return;

    // Stays 0 if the jitter function throws, which leaves the bare back-off.
    double jitter = 0.0;
    callGuarded("realtime jitter", [&] { jitter = m_jitter(); });
    const std::chrono::milliseconds delay = retryDelay(m_attempt, jitter);
    // Counted after the delay is computed, so the first retry uses attempt 0.
    ++m_attempt;
    m_retryTimer->cancel();
    m_retryTimer->start(delay, [this] { connectSocket(); });
}

void Realtime::dropSocket()
{
    m_livenessTimer->cancel();
    if (!m_socket)
        return;
    RealtimeSocket *socket = m_socket;
    m_socket = nullptr;
    // Unheard before it is closed, so that its own close report cannot reach us.
    socket->disconnect(this);
    socket->close();
    // Deferred, because this may be running inside one of the socket's own signals, as it does
    // from onSocketClosed.
    socket->deleteLater();
}

void Realtime::setOnline(bool online)
{
    // Connectivity may repeat itself; without this check a second "online" would tear down a
    // working connection through reconnectNow.
    if (online == m_online)
        return;
    m_online = online;
    if (m_stopped)
        return;
    if (online) {
        reconnectNow();
        return;
    }
    m_retryTimer->cancel();
    dropSocket();
    setStatus(RealtimeStatus::Offline);
}

void Realtime::setStatus(RealtimeStatus status)
{
    if (status == m_status)
        return;
    // Stored before the handler runs, so that status() and any nested call already see the new
    // value.
    m_status = status;
    if (m_onStatus)
        callGuarded("realtime status handler", [&] { m_onStatus(status); });
}

} // namespace orvell
