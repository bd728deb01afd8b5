#pragma once

// The loopback media server's signalling endpoint: a WebSocket at "<address>/rtc" speaking the
// LiveKit protocol's binary frames. It admits a participant on a valid room token, keeps the
// rooms, answers pings, drops links that fall silent, and hands everything about media
// (offers, answers, candidates, subscriptions) to the media side through MediaHooks.

#include "sfu/sfu_room.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
class QWebSocketServer;

namespace devserver::sfu {

// Who a room token lets in, and where.
struct Admission {
    QString identity;
    QString name;
    QString room;
};
using Verify = std::function<std::optional<Admission>(const QString &token)>;

// Admits on a room token this key's secret signed (what the voice-token endpoint hands out).
Verify roomTokenVerifier(const QString &apiKey, const QByteArray &secret);

class Server;

// What the media side is told and may do. Every hook is optional.
struct MediaHooks {
    // A participant joined (after its join response) or left (before the others are told).
    std::function<void(Room &, const QString &participantSid)> joined;
    std::function<void(Room &, const QString &participantSid)> left;
    // Signalling for one participant's peer connections.
    std::function<void(Room &, const QString &participantSid, const livekit::SessionDescription &)>
        offer;
    std::function<void(Room &, const QString &participantSid, const livekit::SessionDescription &)>
        answer;
    std::function<void(Room &, const QString &participantSid, const livekit::TrickleRequest &)>
        trickle;
    std::function<void(Room &, const QString &participantSid, const livekit::UpdateSubscription &)>
        subscription;
    std::function<void(Room &, const QString &participantSid, const livekit::UpdateTrackSettings &)>
        trackSettings;
    std::function<void(Room &, const QString &participantSid, const livekit::MuteTrackRequest &)>
        muted;
};

class Server : public QObject {
    Q_OBJECT
public:
    Server(Verify verify, MediaHooks hooks = {}, QObject *parent = nullptr);
    ~Server() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    // ws://host:port — what the voice-token call hands out.
    QUrl url() const;

    void setJoinSettings(const JoinSettings &settings) { m_settings = settings; }
    // A participant whose link closed without a leave keeps its place this long, so that it can
    // resume; zero makes it leave at once.
    void setResumeGrace(std::chrono::milliseconds grace) { m_resumeGrace = grace; }
    Room *room(const QString &name);
    // Sends one message to a participant; false when it has no open link.
    bool send(const QString &participantSid, const livekit::SignalResponse &response);

signals:
    void participantJoined(const QString &room, const QString &participantSid);
    void participantLeft(const QString &room, const QString &participantSid);

private:
    struct Link {
        QPointer<QWebSocket> socket;
        QString room;
        QString participantSid;
        QTimer silence;
    };
    void accept();
    void admit(QWebSocket *socket);
    void received(Link &link, const QByteArray &frame);
    void drop(QWebSocket *socket, livekit::DisconnectReason reason);
    // The link went away without a leave: the participant waits for a resume.
    void lost(QWebSocket *socket);
    void depart(const QString &roomName, const QString &participantSid,
                livekit::DisconnectReason reason);
    Room &roomFor(const QString &name);
    Link *linkOf(const QString &participantSid);

    Verify m_verify;
    MediaHooks m_hooks;
    JoinSettings m_settings;
    std::unique_ptr<QWebSocketServer> m_server;
    std::map<QString, std::unique_ptr<Room>> m_rooms;
    std::map<QWebSocket *, std::unique_ptr<Link>> m_links;
    struct Orphan {
        QString room;
        std::unique_ptr<QTimer> grace;
    };
    std::map<QString, Orphan> m_orphans; // by participant sid
    std::chrono::milliseconds m_resumeGrace{10'000};
};

} // namespace devserver::sfu
