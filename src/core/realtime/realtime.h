#pragma once

#include "realtime/connectivity.h"
#include "realtime/realtime_socket.h"
#include "realtime/retry_timer.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace orvell {

enum class RealtimeStatus {
    Offline,    // no connection and none being made: stopped, no network, or never started
    Connecting, // a connection is being opened, or a retry is scheduled
    Connected,  // the service greeted us with "hello"
};

// How long a connection may stay silent. A path that died without a word (a sleeping laptop, a
// dropped NAT mapping) otherwise looks connected for ever.
struct RealtimeDeadlines {
    std::chrono::milliseconds handshake{15'000};  // opening until the socket is established
    std::chrono::milliseconds hello{15'000};      // established until the greeting
    std::chrono::milliseconds pingAfter{20'000};  // greeted and quiet this long: ping
    std::chrono::milliseconds pongWithin{20'000}; // after a ping, a pong or any frame
};

// What the connection is built from. Every empty member gets the real thing; tests replace the
// socket, the clocks of the retries and of the liveness checks, the jitter and the network state.
struct RealtimeDeps {
    std::function<std::unique_ptr<RealtimeSocket>()> makeSocket;
    std::unique_ptr<RetryTimer> retryTimer;
    std::unique_ptr<RetryTimer> livenessTimer;
    RealtimeDeadlines deadlines;
    std::function<double()> jitter; // uniform in [0, 1)
    std::unique_ptr<Connectivity> connectivity;
};

// Keeps the one event socket to the service open while started: waits while the machine is
// offline, reconnects at once when the network returns, and otherwise retries with a capped
// exponential back-off plus jitter.
class Realtime : public QObject {
    Q_OBJECT
public:
    // The address is asked for anew on every attempt (the token in it may have changed).
    using AddressFn = std::function<QUrl()>;
    using EventHandler = std::function<void(const QJsonObject &event)>;
    using StatusHandler = std::function<void(RealtimeStatus status)>;

    Realtime(AddressFn address, EventHandler onEvent, StatusHandler onStatus,
             RealtimeDeps deps = {}, QObject *parent = nullptr);
    ~Realtime() override;

    void start();
    void stop();
    void reconnectNow();
    // Sent only while connected; otherwise, and on any error, dropped silently.
    void send(const QJsonObject &message);
    RealtimeStatus status() const { return m_status; }

    // The wait before the retry after `attempt` earlier retries, for `jitter` in [0, 1).
    static std::chrono::milliseconds retryDelay(int attempt, double jitter);

private:
    void connectSocket();
    void scheduleRetry();
    void dropSocket();
    void setOnline(bool online);
    void setStatus(RealtimeStatus status);
    bool isCurrent(const RealtimeSocket *socket) const { return socket && socket == m_socket; }

    void onSocketClosed(RealtimeSocket *socket);
    void onSocketFailed(RealtimeSocket *socket, const QString &reason);
    void onTextFrame(RealtimeSocket *socket, const QString &text);
    // The one pending deadline of the current socket: the handshake, the greeting, the next ping
    // or its answer. Missing it drops the socket into the ordinary back-off.
    void expectWithin(std::chrono::milliseconds wait, const char *what);
    void heardFromService(RealtimeSocket *socket);
    void pingService();
    void deliver(const QJsonObject &event);

    AddressFn m_address;
    EventHandler m_onEvent;
    StatusHandler m_onStatus;
    std::function<std::unique_ptr<RealtimeSocket>()> m_makeSocket;
    std::unique_ptr<RetryTimer> m_retryTimer;
    std::unique_ptr<RetryTimer> m_livenessTimer;
    RealtimeDeadlines m_deadlines;
    std::function<double()> m_jitter;
    std::unique_ptr<Connectivity> m_connectivity;
    QMetaObject::Connection m_connectivitySubscription;

    QPointer<RealtimeSocket> m_socket; // the current attempt or connection
    int m_attempt = 0;
    bool m_stopped = true;
    bool m_online = true;
    RealtimeStatus m_status = RealtimeStatus::Offline;
};

} // namespace orvell
