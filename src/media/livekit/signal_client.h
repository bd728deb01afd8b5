#pragma once

// The signalling link to a LiveKit media server, one WebSocket at a time: join (or resume) and
// wait for the server's greeting, then pass every server message on as a typed Qt signal, keep
// the link alive with pings, and notice when it dies. What the messages mean is the room's
// business; this class only guarantees their order and that nothing the server sends can hurt
// us.

#include "signal_codec.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QWebSocket;

namespace orvell::media::livekit {

// Why join() or resume() gave up. When the server refused us with a leave, its reason is kept
// for the room to act on (a duplicate identity is not worth retrying, a shutdown is).
class SignalError : public std::runtime_error {
public:
    explicit SignalError(const QString &message,
                         ::livekit::DisconnectReason reason = ::livekit::UNKNOWN_REASON);
    QString message() const { return QString::fromUtf8(what()); }
    ::livekit::DisconnectReason reason() const { return m_reason; }

private:
    ::livekit::DisconnectReason m_reason;
};

struct JoinOptions {
    // Our application's version, announced as the SDK version.
    QString clientVersion;
    bool autoSubscribe = true;
    bool adaptiveStream = false;
    QString os;
    QString osVersion;
    QString deviceModel;
};

class SignalClient : public QObject {
    Q_OBJECT
public:
    // From opening the socket to the server's first message.
    static constexpr std::chrono::milliseconds kHandshakeTimeout{10'000};

    explicit SignalClient(QObject *parent = nullptr);
    ~SignalClient() override;

    // Tests shorten the handshake and pin the clock the round trip is measured with
    // (milliseconds since the epoch).
    void setHandshakeTimeout(std::chrono::milliseconds timeout) { m_handshakeTimeout = timeout; }
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }

    // Opens a fresh session and returns the server's join message. Throws SignalError when the
    // server refuses (leave), sends anything else first, closes, or stays silent for the
    // handshake timeout. Replaces any link this client had, without signals for the old one.
    // The server's messages that follow the join are held back until the caller has resumed
    // with the join message, so that it can set up (ICE servers, our sid) before the first
    // offer arrives.
    QCoro::Task<::livekit::JoinResponse> join(QUrl server, QString token, JoinOptions options = {});

    // Reopens the session of the last join() for `participantSid`, with the token the server
    // last refreshed, and returns the server's reconnect message; fails like join(). The room
    // sends its sync state right after.
    QCoro::Task<::livekit::ReconnectResponse>
    resume(QString participantSid,
           ::livekit::ReconnectReason reason = ::livekit::RR_SIGNAL_DISCONNECTED);

    // Sends one request; false (and a log line) when there is no joined link or the request is
    // empty. Never throws.
    bool send(const ::livekit::SignalRequest &request);

    // Tells the server we leave (`reason`, normally ours) and closes; closed(true) follows.
    // Nothing happens without a joined link.
    void close(::livekit::DisconnectReason reason = ::livekit::CLIENT_INITIATED);

    bool isConnected() const { return m_phase == Phase::Connected; }
    // The last measured round trip of a ping, if any pong came back yet.
    std::optional<std::chrono::milliseconds> rtt() const { return m_rtt; }
    // The token the next resume() uses: the join's, or the server's latest refresh.
    QString token() const { return m_token; }

signals:
    // One signal per message kind, each with its own message type: the room connects the kinds
    // it handles to handlers that need no switch over the oneof, and a kind it does not care
    // about costs nothing. Emitted in the order the server sent them.
    void offerReceived(const ::livekit::SessionDescription &offer);
    void answerReceived(const ::livekit::SessionDescription &answer);
    void trickleReceived(const ::livekit::TrickleRequest &trickle);
    void participantsUpdated(const ::livekit::ParticipantUpdate &update);
    void trackPublished(const ::livekit::TrackPublishedResponse &published);
    void trackUnpublished(const ::livekit::TrackUnpublishedResponse &unpublished);
    // The server ends our session; its action says whether to resume, rejoin or give up. The
    // socket usually closes right after (closed(false)).
    void leaveRequested(const ::livekit::LeaveRequest &leave);
    // The server muted (or unmuted) one of our tracks.
    void trackMuteRequested(const ::livekit::MuteTrackRequest &mute);
    void speakersChanged(const ::livekit::SpeakersChanged &speakers);
    void connectionQualityChanged(const ::livekit::ConnectionQualityUpdate &update);
    void roomUpdated(const ::livekit::RoomUpdate &update);
    void streamStatesChanged(const ::livekit::StreamStateUpdate &update);
    void subscribedQualityChanged(const ::livekit::SubscribedQualityUpdate &update);
    // Already stored for the next resume(); passed on for anyone who rejoins from scratch.
    void tokenRefreshed(const QString &token);
    void pongReceived(std::chrono::milliseconds rtt);

    // The server went silent for longer than its ping timeout; closed(false) follows at once.
    void lost();
    // A joined link ended: `requested` when through close(), false when the server or the
    // network ended it (the room then resumes, unless a leave told it otherwise). Once per link,
    // but not for a link that a new join()/resume() replaces or that dies with the client.
    void closed(bool requested);

private:
    enum class Phase { Idle, Handshake, Connected };
    struct Handshake;
    struct HandshakeAwaiter;

    std::shared_ptr<Handshake> open(const QUrl &url, bool resuming);
    void dropSocket();
    void settle(const std::shared_ptr<Handshake> &handshake);
    void failHandshake(const QString &why,
                       ::livekit::DisconnectReason reason = ::livekit::UNKNOWN_REASON);
    void releaseBacklog();

    void onBinaryFrame(const QByteArray &frame);
    void onSocketGone(const QString &why);
    void handshakeFrame(const ::livekit::SignalResponse &response);
    void dispatch(const ::livekit::SignalResponse &response);
    void heardFromServer();
    void sendPing();
    void endLink(bool requested);
    qint64 nowMs() const;
    QString redacted(QString text) const;

    QPointer<QWebSocket> m_socket;
    Phase m_phase = Phase::Idle;
    std::shared_ptr<Handshake> m_handshake;
    // Messages that arrived after the greeting, before its awaiter ran; and whether the socket
    // ended meanwhile, which is reported after them.
    bool m_holding = false;
    std::deque<::livekit::SignalResponse> m_backlog;
    bool m_endedWhileHolding = false;

    QTimer m_handshakeTimer;
    QTimer m_pingTimer;
    QTimer m_livenessTimer;
    std::chrono::milliseconds m_handshakeTimeout = kHandshakeTimeout;
    std::function<qint64()> m_nowMs;
    std::optional<std::chrono::milliseconds> m_rtt;
    // The server's keep-alive, from its join message; zero turns that half off.
    std::chrono::seconds m_pingInterval{0};
    std::chrono::seconds m_pingTimeout{0};
    // Bumped by every open(): work queued for an older socket finds it changed and stops.
    quint64 m_link = 0;
    int m_ignoredFrames = 0;

    QUrl m_server;
    QString m_token;
    JoinOptions m_options;
};

} // namespace orvell::media::livekit
