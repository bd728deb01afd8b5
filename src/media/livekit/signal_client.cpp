/*
 * Runs the signalling link to a LiveKit server over a WebSocket. open() connects and moves the
 * phase from Idle to Handshake; the server's greeting makes it Connected and settles the Handshake
 * that join() or resume() awaits, and dispatch() turns later messages into signals. Messages that
 * arrive before the waiting coroutine has run again are kept in m_backlog and delivered after it.
 * Each open() raises m_link, so that deferred work can tell that its link was replaced. Signal
 * handlers and the resumed coroutine may delete the client, so code that continues after them
 * checks a QPointer first or touches no member.
 */
#include "signal_client.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QWebSocket>
#include <coroutine>
#include <utility>

namespace orvell::media::livekit {

namespace {

Q_LOGGING_CATEGORY(lcLink, "orvell.media.livekit.link", QtInfoMsg)

// A broken or hostile server may send garbage by the thousand; the first few lines of a link
// say enough.
constexpr int kIgnoredFramesLogged = 10;

// A refusing server leaves the socket open a moment after its close frame; a requested close
// waits that long for the leave to be flushed before it drops the socket.
constexpr std::chrono::milliseconds kCloseGrace{2'000};

// In protobuf the case values of a oneof are its field numbers, so a message kind can be looked up
// in the descriptor; a number without a field is shown as it is.
QString kindName(int field)
{
    const auto *descriptor = ::livekit::SignalResponse::descriptor()->FindFieldByNumber(field);
    return descriptor ? QString::fromStdString(descriptor->name()) : QString::number(field);
}

// Fills in what a first join and a resume have in common; resume() adds the reconnect fields
// itself.
JoinParams joinParams(const QUrl &server, const QString &token, const JoinOptions &options)
{
    JoinParams params;
    params.serverUrl = server;
    params.token = token;
    params.clientVersion = options.clientVersion;
    params.autoSubscribe = options.autoSubscribe;
    params.adaptiveStream = options.adaptiveStream;
    params.os = options.os;
    params.osVersion = options.osVersion;
    params.deviceModel = options.deviceModel;
    return params;
}

QString reasonName(::livekit::DisconnectReason reason)
{
    return QString::fromStdString(::livekit::DisconnectReason_Name(reason));
}

} // namespace

SignalError::SignalError(const QString &message, ::livekit::DisconnectReason reason)
    : std::runtime_error(message.toStdString())
    , m_reason(reason)
{}

// What a waiting join() or resume() shares with the client: the client may be gone by the time
// the coroutine runs again, so the outcome lives here.
struct SignalClient::Handshake {
    // Decides which greeting is expected, and so whether `join` or `reconnect` gets filled in.
    bool resuming = false;
    bool done = false;
    ::livekit::JoinResponse join;
    ::livekit::ReconnectResponse reconnect;
    // When set, the waiting coroutine throws it and neither response is read.
    std::optional<SignalError> error;
    // Empty until the coroutine really suspends; settle() takes it out before resuming, so it is
    // resumed once.
    std::coroutine_handle<> waiter;
};

struct SignalClient::HandshakeAwaiter {
    std::shared_ptr<Handshake> state;

    // open() returns a finished handshake for an unusable address without calling settle(), so a
    // coroutine that suspended on it would never be woken.
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
    void await_resume() const noexcept {}
};

SignalClient::SignalClient(QObject *parent)
    : QObject(parent)
{
    // The handshake and liveness timers fire once per start, while m_pingTimer keeps repeating.
    m_handshakeTimer.setSingleShot(true);
    m_livenessTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        failHandshake(QStringLiteral("the server did not answer within %1 ms")
                          .arg(m_handshakeTimeout.count()));
    });
    connect(&m_pingTimer, &QTimer::timeout, this, &SignalClient::sendPing);
    connect(&m_livenessTimer, &QTimer::timeout, this, [this] {
        qCWarning(lcLink) << "the server was silent for" << m_pingTimeout.count()
                          << "s: dropping the link";
        const QPointer<SignalClient> self(this);
        emit lost();
        // A handler of lost() may have deleted the client, closed it or begun to resume. Resuming
        // puts the phase at Handshake, and ending the link then would tear down the new attempt.
        if (self && m_phase == Phase::Connected) {
            endLink(false);
        }
    });
}

SignalClient::~SignalClient()
{
    // A coroutine still waiting gets an error instead of hanging; its Handshake is shared, so it
    // outlives the client.
    if (m_handshake) {
        failHandshake(QStringLiteral("the signalling client was destroyed"));
    }
    dropSocket();
}

QCoro::Task<::livekit::JoinResponse> SignalClient::join(QUrl server, QString token,
                                                        JoinOptions options)
{
    // Kept for resume(), which builds its address from them.
    m_server = server;
    m_token = token;
    m_options = options;
    m_rtt.reset();

    const auto handshake = open(joinUrl(joinParams(server, token, options)), false);

    // A named awaiter: g++ 12 mishandles a braced temporary in co_await and loses the
    // handshake's state when the wait completes at once.
    HandshakeAwaiter awaiter{handshake};
    co_await awaiter;
    // `this` may be gone by now: only the handshake's own state is read.
    if (handshake->error) {
        throw *handshake->error;
    }
    co_return std::move(handshake->join);
}

QCoro::Task<::livekit::ReconnectResponse> SignalClient::resume(QString participantSid,
                                                               ::livekit::ReconnectReason reason)
{
    std::shared_ptr<Handshake> handshake;
    // No server address is stored before the first join(). The error goes through the same
    // awaiter, so the caller meets it as an exception like any other failure.
    if (m_server.isEmpty()) {
        handshake = std::make_shared<Handshake>();
        handshake->done = true;
        handshake->error.emplace(QStringLiteral("there is no session to resume"));
    } else {
        // m_token may be newer than the one given to join(), since a refresh message replaces it.
        JoinParams params = joinParams(m_server, m_token, m_options);
        params.reconnect = true;
        params.participantSid = participantSid;
        params.reconnectReason = reason;
        handshake = open(joinUrl(params), true);
    }

    HandshakeAwaiter awaiter{handshake};
    co_await awaiter;
    if (handshake->error) {
        throw *handshake->error;
    }
    co_return std::move(handshake->reconnect);
}

std::shared_ptr<SignalClient::Handshake> SignalClient::open(const QUrl &url, bool resuming)
{
    // The older waiter must be failed before m_handshake is overwritten, or nothing would ever
    // wake it.
    if (m_handshake) {
        failHandshake(QStringLiteral("a newer join replaced this one"));
    }
    dropSocket();
    m_phase = Phase::Idle;
    m_holding = false;
    m_backlog.clear();
    m_endedWhileHolding = false;
    m_ignoredFrames = 0;
    // The settle() of a handshake replaced above has captured the previous number, so its deferred
    // call will not release the backlog of the link opened here.
    ++m_link;

    auto handshake = std::make_shared<Handshake>();
    handshake->resuming = resuming;
    // Returns before m_handshake is set and with the phase at Idle, so there is nothing to time
    // out or cancel.
    if (!url.isValid()) {
        handshake->done = true;
        handshake->error.emplace(QStringLiteral("the media server address is not usable"));
        return handshake;
    }
    m_handshake = handshake;
    m_phase = Phase::Handshake;

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(quint64(kMaxFrameBytes));
    m_socket = socket;
    connect(socket, &QWebSocket::binaryMessageReceived, this, &SignalClient::onBinaryFrame);
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        // Text frames are not decoded, but they still count as a sign of life.
        heardFromServer();
        qCDebug(lcLink) << "ignoring a text frame of" << text.size() << "characters";
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        QString why = QStringLiteral("the server closed the link");
        if (socket->closeCode() != QWebSocketProtocol::CloseCodeNormal ||
            !socket->closeReason().isEmpty()) {
            why += QStringLiteral(" (%1 %2)")
                       .arg(int(socket->closeCode()))
                       .arg(redacted(socket->closeReason()));
        } else if (socket->error() != QAbstractSocket::UnknownSocketError) {
            // Qt reports a refused connection or a failed upgrade (a 401 for a bad token) as a
            // disconnect first; the error says more.
            why = redacted(socket->errorString());
        }
        onSocketGone(why);
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) {
                // The error text can quote the address, and with it our token.
                onSocketGone(redacted(socket->errorString()));
            });
    // One limit covers connecting, the WebSocket upgrade and the wait for the greeting.
    m_handshakeTimer.start(m_handshakeTimeout);
    // Never log `url`: it carries the token.
    qCInfo(lcLink) << (resuming ? "resuming the session at" : "joining at") << url.host()
                   << url.port();
    socket->open(url);
    return handshake;
}

void SignalClient::dropSocket()
{
    m_handshakeTimer.stop();
    m_pingTimer.stop();
    m_livenessTimer.stop();
    if (!m_socket) {
        return;
    }
    QWebSocket *socket = m_socket.data();
    m_socket = nullptr;
    // Disconnected before abort(), which can emit disconnected() at once and would lead back into
    // onSocketGone().
    socket->disconnect(this);
    socket->abort();
    // Deferred because this may run inside one of the socket's own signals.
    socket->deleteLater();
}

void SignalClient::settle(const std::shared_ptr<Handshake> &handshake)
{
    // Set at once, although the waiter is resumed later: if the handshake ends before join()
    // reaches its co_await, await_ready() sees this and does not suspend, and the deferred call
    // finds no waiter.
    handshake->done = true;
    // The waiting coroutine runs from the event loop, never from inside a socket's signal or our
    // destructor: its code may well delete us. Messages held back meanwhile follow it.
    QPointer<SignalClient> self(this);
    const quint64 link = m_link;
    auto resume = [handshake, self, link] {
        if (auto waiter = std::exchange(handshake->waiter, {})) {
            waiter.resume();
        }
        // The resumed coroutine may have deleted the client or opened another link, whose backlog
        // waits for its own settle().
        if (self && self->m_link == link) {
            self->releaseBacklog();
        }
    };
    // Posted without a context object, so it still runs when the client is gone, as it must for
    // the error from the destructor to arrive.
    QTimer::singleShot(0, std::move(resume));
}

void SignalClient::failHandshake(const QString &why, ::livekit::DisconnectReason reason)
{
    // Taken out first, so a nested or repeated call finds no handshake and returns; one handshake
    // is settled only once.
    const auto handshake = std::exchange(m_handshake, {});
    if (!handshake) {
        return;
    }
    qCWarning(lcLink) << (handshake->resuming ? "resume failed:" : "join failed:") << why;
    dropSocket();
    m_phase = Phase::Idle;
    handshake->error.emplace(why, reason);
    settle(handshake);
}

void SignalClient::releaseBacklog()
{
    if (!m_holding) {
        return;
    }
    const QPointer<SignalClient> self(this);
    const quint64 link = m_link;
    // Still holding while draining: a handler that spins an event loop must not get newer
    // messages ahead of older ones.
    while (!m_backlog.empty()) {
        // Moved out of the queue before dispatch, because a handler may clear the backlog or
        // delete the client while the message is still in use.
        const ::livekit::SignalResponse response = std::move(m_backlog.front());
        m_backlog.pop_front();
        dispatch(response);
        // A handler that calls close() does not change m_link, but endLink() empties the backlog
        // and clears m_endedWhileHolding, so the loop ends and closed() is not emitted a second
        // time.
        if (!self || m_link != link) {
            return;
        }
    }
    m_holding = false;
    if (std::exchange(m_endedWhileHolding, false)) {
        emit closed(false);
    }
}

void SignalClient::onBinaryFrame(const QByteArray &frame)
{
    // Any frame, even one we cannot read, shows that the server is alive.
    heardFromServer();
    const DecodedResponse decoded = decodeResponse(frame);
    if (!decoded.ok()) {
        if (++m_ignoredFrames <= kIgnoredFramesLogged) {
            if (decoded.error == DecodeError::UnknownKind) {
                qCInfo(lcLink) << "skipping a message of unknown kind" << decoded.unknownField;
            } else {
                qCWarning(lcLink) << "ignoring a frame of" << frame.size()
                                  << "bytes:" << describe(decoded.error);
            }
        }
        // A kind we do not know is skipped and the wait goes on until the handshake timer fires;
        // other decoding errors end the attempt now.
        if (m_phase == Phase::Handshake && decoded.error != DecodeError::UnknownKind) {
            failHandshake(QStringLiteral("the server's first message is unreadable (%1)")
                              .arg(describe(decoded.error)));
        }
        return;
    }
    if (m_phase == Phase::Handshake) {
        handshakeFrame(decoded.message);
    } else if (m_holding) {
        // Tested before the phase, which is already Connected while the greeting waits for its
        // reader. Messages arriving during the drain join the end of the queue here too.
        m_backlog.push_back(decoded.message);
    } else if (m_phase == Phase::Connected) {
        dispatch(decoded.message);
    }
}

void SignalClient::handshakeFrame(const ::livekit::SignalResponse &response)
{
    using Kind = ::livekit::SignalResponse::MessageCase;
    const auto kind = response.message_case();
    // A leave in place of the greeting is a refusal; its reason travels to the caller in the
    // SignalError.
    if (kind == Kind::kLeave) {
        const auto reason = response.leave().reason();
        failHandshake(QStringLiteral("the server refused the session: %1").arg(reasonName(reason)),
                      reason);
        return;
    }
    const bool resuming = m_handshake->resuming;
    const Kind expected = resuming ? Kind::kReconnect : Kind::kJoin;
    if (kind != expected) {
        failHandshake(QStringLiteral("the server answered with %1 instead of %2")
                          .arg(kindName(int(kind)), kindName(int(expected))));
        return;
    }

    // From here failHandshake() has nothing left to fail, so a later loss of the socket is handled
    // as the end of a link.
    const auto handshake = std::exchange(m_handshake, {});
    m_handshakeTimer.stop();
    if (resuming) {
        handshake->reconnect = response.reconnect();
    } else {
        handshake->join = response.join();
        // Negative values become 0, and 0 switches the timer off. With an interval of 5 and a
        // timeout of 15, a ping goes out every 5 s and 15 s of silence drop the link. A resume
        // keeps the values of the last join.
        m_pingInterval = std::chrono::seconds(qMax(0, response.join().ping_interval()));
        m_pingTimeout = std::chrono::seconds(qMax(0, response.join().ping_timeout()));
    }
    m_phase = Phase::Connected;
    // Must be set before control returns to the event loop, or the next frame would be dispatched
    // ahead of the waiting coroutine; releaseBacklog() clears it.
    m_holding = true;
    if (m_pingInterval.count() > 0) {
        m_pingTimer.start(m_pingInterval);
    }
    // The call at the top of onBinaryFrame() did nothing, as the phase was still Handshake; this
    // one starts the liveness timer.
    heardFromServer();
    qCInfo(lcLink) << (resuming ? "session resumed:" : "joined:") << "ping every"
                   << m_pingInterval.count() << "s, timeout" << m_pingTimeout.count() << "s";
    settle(handshake);
}

// Each case returns right after its signal and touches no member again, because a handler may
// delete the client.
void SignalClient::dispatch(const ::livekit::SignalResponse &response)
{
    using Kind = ::livekit::SignalResponse::MessageCase;
    switch (response.message_case()) {
    case Kind::kOffer:
        emit offerReceived(response.offer());
        return;
    case Kind::kAnswer:
        emit answerReceived(response.answer());
        return;
    case Kind::kTrickle:
        emit trickleReceived(response.trickle());
        return;
    case Kind::kUpdate:
        emit participantsUpdated(response.update());
        return;
    case Kind::kTrackPublished:
        emit trackPublished(response.track_published());
        return;
    case Kind::kTrackUnpublished:
        emit trackUnpublished(response.track_unpublished());
        return;
    case Kind::kLeave:
        qCInfo(lcLink) << "the server asks us to leave:" << reasonName(response.leave().reason())
                       << "action" << int(response.leave().action());
        emit leaveRequested(response.leave());
        return;
    case Kind::kMute:
        emit trackMuteRequested(response.mute());
        return;
    case Kind::kSpeakersChanged:
        emit speakersChanged(response.speakers_changed());
        return;
    case Kind::kConnectionQuality:
        emit connectionQualityChanged(response.connection_quality());
        return;
    case Kind::kRoomUpdate:
        emit roomUpdated(response.room_update());
        return;
    case Kind::kStreamStateUpdate:
        emit streamStatesChanged(response.stream_state_update());
        return;
    case Kind::kSubscribedQualityUpdate:
        emit subscribedQualityChanged(response.subscribed_quality_update());
        return;
    case Kind::kRefreshToken: {
        const QString token = QString::fromStdString(response.refresh_token());
        // An empty token would overwrite the one that resume() needs.
        if (token.isEmpty()) {
            return;
        }
        // Stored before the signal, so a handler that resumes at once already uses the new token.
        m_token = token;
        emit tokenRefreshed(token);
        return;
    }
    case Kind::kPongResp: {
        // The server echoes the time from sendPing(): sent at 1000 and answered at 1080 gives 80
        // ms. Values from 0 to 600000 ms are accepted.
        const qint64 rtt = nowMs() - response.pong_resp().last_ping_timestamp();
        // An echo of a timestamp we never sent (or a clock that jumped back) measures nothing.
        if (rtt < 0 || rtt > 10 * 60 * 1000) {
            return;
        }
        m_rtt = std::chrono::milliseconds(rtt);
        emit pongReceived(*m_rtt);
        return;
    }
    case Kind::kPong:
        // The older servers' answer: it only proves liveness, which every frame does.
        return;
    case Kind::kJoin:
    case Kind::kReconnect:
    case Kind::MESSAGE_NOT_SET:
        break;
    }
    // Reached by a second greeting, an empty message and any kind without a case above; the link
    // stays up.
    qCInfo(lcLink) << "skipping an unexpected" << kindName(int(response.message_case()))
                   << "message";
}

void SignalClient::onSocketGone(const QString &why)
{
    if (m_phase == Phase::Handshake) {
        failHandshake(why);
        return;
    }
    // One failure can be reported by both the error and the disconnected signal; the first report
    // leaves the phase at Idle, so another ends here.
    if (m_phase != Phase::Connected) {
        return;
    }
    qCInfo(lcLink) << "link ended:" << why;
    if (m_holding) {
        // The caller of join() has not seen the greeting yet: the end is told after the messages
        // it is holding (a leave among them says whether to resume).
        dropSocket();
        // m_holding stays true while the phase is Idle: send() already refuses, yet
        // releaseBacklog() still delivers the queue and then emits closed(false).
        m_phase = Phase::Idle;
        m_endedWhileHolding = true;
        return;
    }
    endLink(false);
}

void SignalClient::heardFromServer()
{
    if (m_phase == Phase::Connected && m_pingTimeout.count() > 0) {
        // Starting a running QTimer restarts it, so it fires only after a full timeout without a
        // frame.
        m_livenessTimer.start(m_pingTimeout);
    }
}

void SignalClient::sendPing()
{
    const qint64 now = nowMs();
    ::livekit::SignalRequest request;
    auto *ping = request.mutable_ping_req();
    ping->set_timestamp(now);
    // 0 until the first round trip has been measured.
    ping->set_rtt(m_rtt ? m_rtt->count() : 0);
    send(request);
    // Older servers answer only the bare ping; both are cheap.
    ::livekit::SignalRequest legacy;
    legacy.set_ping(now);
    send(legacy);
}

// True means that the frame was handed to the socket, not that the server received it. Nothing is
// queued for a later link.
bool SignalClient::send(const ::livekit::SignalRequest &request)
{
    if (m_phase != Phase::Connected || !m_socket) {
        qCInfo(lcLink) << "not connected: dropping a request of kind"
                       << int(request.message_case());
        return false;
    }
    const auto frame = encodeRequest(request);
    if (!frame) {
        qCWarning(lcLink) << "not sending an empty or oversized request of kind"
                          << int(request.message_case());
        return false;
    }
    m_socket->sendBinaryMessage(*frame);
    return true;
}

void SignalClient::close(::livekit::DisconnectReason reason)
{
    if (m_phase == Phase::Handshake) {
        // The waiter gets an exception and closed() is not emitted, since no link was established.
        failHandshake(QStringLiteral("the join was cancelled"));
        return;
    }
    if (m_phase != Phase::Connected) {
        return;
    }
    if (m_socket) {
        ::livekit::SignalRequest request;
        request.mutable_leave()->set_reason(reason);
        request.mutable_leave()->set_action(::livekit::LeaveRequest::DISCONNECT);
        send(request);
        // The socket is left to finish its closing handshake, so that the leave queued ahead of
        // the close frame reaches the server; it deletes itself when done or after a grace.
        QWebSocket *socket = m_socket.data();
        // Cleared so that dropSocket(), called from endLink() below, does not abort the socket
        // while it is still flushing.
        m_socket = nullptr;
        // Its later disconnected() must not reach onSocketGone(), which could end a link opened in
        // the meantime.
        socket->disconnect(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the timer's context, so nothing fires if it has been deleted earlier.
        QTimer::singleShot(kCloseGrace, socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("leaving"));
    }
    endLink(true);
}

void SignalClient::endLink(bool requested)
{
    dropSocket();
    m_phase = Phase::Idle;
    m_holding = false;
    m_backlog.clear();
    m_endedWhileHolding = false;
    // Emitted last, with the state already reset, so a handler may start a new join() or delete
    // the client. `requested` is true only when close() ended the link.
    emit closed(requested);
}

qint64 SignalClient::nowMs() const
{
    // A clock set in m_nowMs replaces the system's; pings and pongs both read the time here, so
    // their difference stays meaningful.
    return m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QString SignalClient::redacted(QString text) const
{
    // Replacing an empty string would match at every position and fill the text with placeholders.
    if (!m_token.isEmpty()) {
        text.replace(m_token, QStringLiteral("<token>"));
    }
    return text;
}

} // namespace orvell::media::livekit
