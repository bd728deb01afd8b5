/*
 * Accepts WebSocket links, ties each to a participant in a room, and carries signal messages both
 * ways. A connection passes from accept() to admit(), which checks the token and then resumes,
 * refuses or joins; later frames go through received(). A link ends in drop(), which removes the
 * participant at once, or in lost(), which may hold its place in m_orphans until a timer runs out.
 * Both removals finish in depart(). Rooms answer through send(), which finds the link by
 * participant sid, so a link must carry its sid before the room speaks to it.
 */
#include "sfu/sfu_server.h"

#include "livekit/access_token.h"
#include "livekit/signal_codec.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

Q_LOGGING_CATEGORY(lcSfu, "orvell.devserver.sfu")

namespace devserver::sfu {

namespace codec = orvell::media::livekit;

// The returned function keeps its own copies of the key and secret, so it can outlive the
// arguments. A valid signature is not enough: the grants must also allow joining a room.
Verify roomTokenVerifier(const QString &apiKey, const QByteArray &secret)
{
    return [apiKey, secret](const QString &token) -> std::optional<Admission> {
        codec::TokenError error = codec::TokenError::None;
        const std::optional<codec::Grants> grants = codec::AccessToken::verify(
            token,
            [apiKey, secret](const QString &key) -> std::optional<QByteArray> {
                // An unknown key or an empty secret yields no secret to check the token with.
                if (key != apiKey || secret.isEmpty())
                    return std::nullopt;
                return secret;
            },
            QDateTime::currentDateTimeUtc(), &error);
        if (!grants) {
            qCDebug(lcSfu).noquote() << "room token refused:" << codec::describe(error);
            return std::nullopt;
        }
        if (!grants->roomJoin)
            return std::nullopt;
        return Admission{grants->identity, grants->name, grants->room};
    };
}

Server::Server(Verify verify, MediaHooks hooks, QObject *parent)
    : QObject(parent)
    , m_verify(std::move(verify))
    , m_hooks(std::move(hooks))
    , m_server(std::make_unique<QWebSocketServer>(QStringLiteral("orvell-sfu"),
                                                  QWebSocketServer::NonSecureMode))
{
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &Server::accept);
}

Server::~Server()
{
    // Links close without telling the rooms: they go with the server.
    for (auto &[socket, link] : m_links) {
        if (link->socket) {
            // Signals are cut before the abort, so lost() cannot run and erase from m_links while
            // this loop walks it.
            link->socket->disconnect(this);
            link->socket->abort();
            link->socket->deleteLater();
        }
    }
}

bool Server::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

// Reads the address and port actually bound, so call it after listen() has succeeded; with port 0
// the system picks the number. The path is not included, although admit() accepts only paths
// ending in /rtc.
QUrl Server::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(m_server->serverAddress().toString());
    url.setPort(m_server->serverPort());
    return url;
}

// The pointer belongs to m_rooms and dies when depart() removes the emptied room.
Room *Server::room(const QString &name)
{
    const auto it = m_rooms.find(name);
    return it == m_rooms.end() ? nullptr : it->second.get();
}

Room &Server::roomFor(const QString &name)
{
    // The lookup inserts an empty slot for a new name, which is filled just below.
    std::unique_ptr<Room> &room = m_rooms[name];
    if (!room) {
        room = std::make_unique<Room>(
            name, [this](const QString &sid, const livekit::SignalResponse &response) {
                // The result is ignored: a message for a participant waiting in m_orphans is lost,
                // and the resume in admit() makes up for it by sending the current state.
                send(sid, response);
            });
    }
    return *room;
}

Server::Link *Server::linkOf(const QString &participantSid)
{
    for (auto &[socket, link] : m_links) {
        if (link->participantSid == participantSid)
            return link.get();
    }
    return nullptr;
}

bool Server::send(const QString &participantSid, const livekit::SignalResponse &response)
{
    Link *link = linkOf(participantSid);
    if (!link || !link->socket)
        return false;
    const std::optional<QByteArray> frame = codec::encodeResponse(response);
    if (!frame)
        return false;
    link->socket->sendBinaryMessage(*frame);
    return true;
}

void Server::accept()
{
    // Takes connections until none is waiting, since several may have queued up by the time the
    // signal is handled.
    while (QWebSocket *socket = m_server->nextPendingConnection())
        admit(socket);
}

void Server::admit(QWebSocket *socket)
{
    const QUrl request = socket->requestUrl();
    const QUrlQuery query(request);
    const auto refuse = [socket](const QString &why) {
        qCDebug(lcSfu).noquote() << "refused:" << why;
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, why);
        socket->deleteLater();
    };
    if (!request.path().endsWith(QLatin1String("/rtc"))) {
        refuse(QStringLiteral("unknown path"));
        return;
    }
    // With no verifier set, everyone is refused. The token is fully decoded because it arrives
    // percent-encoded in the query.
    const std::optional<Admission> admission =
        m_verify
            ? m_verify(query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded))
            : std::nullopt;
    if (!admission || admission->identity.isEmpty() || admission->room.isEmpty()) {
        refuse(QStringLiteral("invalid token"));
        return;
    }

    auto owned = std::make_unique<Link>();
    // The link lives on the heap and the map only owns the pointer, so this reference survives
    // other entries being added or erased.
    Link &link = *owned;
    link.socket = socket;
    link.room = admission->room;
    m_links.emplace(socket, std::move(owned));
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &f) {
        // Looked up by socket for each frame, because the link may have been erased since the
        // handler was connected.
        const auto it = m_links.find(socket);
        if (it != m_links.end())
            received(*it->second, f);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { lost(socket); });
    link.silence.setSingleShot(true);
    // Seconds to milliseconds: the default 15 becomes 15000. The value is read once per
    // connection, so later settings apply only to new links. received() restarts this timer with
    // each frame.
    link.silence.setInterval(m_settings.pingTimeout * 1000);
    connect(&link.silence, &QTimer::timeout, this, [this, socket] {
        qCDebug(lcSfu) << "link fell silent";
        drop(socket, livekit::UNKNOWN_REASON);
    });
    link.silence.start();

    Room &room = roomFor(admission->room);
    const bool resume = query.queryItemValue(QStringLiteral("reconnect")) == QLatin1String("1");
    const QString oldSid = query.queryItemValue(QStringLiteral("sid"));
    const livekit::ParticipantInfo *known = resume ? room.participant(oldSid) : nullptr;
    // The sid alone does not give the place back: the token's identity must match the
    // participant's too.
    if (known && QString::fromStdString(known->identity()) == admission->identity) {
        // The participant is still in the room: it takes its place again on the new link.
        if (Link *old = linkOf(oldSid); old && old->socket && old->socket != socket) {
            QWebSocket *stale = old->socket;
            // Erased before the new link takes the sid, so that linkOf() finds one link for it,
            // the new one.
            m_links.erase(stale);
            stale->disconnect(this);
            stale->abort();
            stale->deleteLater();
        }
        if (const auto orphan = m_orphans.find(oldSid); orphan != m_orphans.end()) {
            // Without this the grace timer would later remove a participant who is back. Should it
            // still fire before its deletion, its handler finds no orphan entry and returns.
            orphan->second.grace.release()->deleteLater();
            m_orphans.erase(orphan);
        }
        // Must come before the sends below, which find the link by this sid.
        link.participantSid = oldSid;
        livekit::SignalResponse response;
        response.mutable_reconnect()->mutable_server_info()->set_version(
            m_settings.serverVersion.toStdString());
        response.mutable_reconnect()->mutable_server_info()->set_protocol(m_settings.protocol);
        send(oldSid, response);
        // What changed while the link was down went nowhere: everyone's current state.
        livekit::SignalResponse sync;
        for (const QString &other : room.participantSids()) {
            if (other != oldSid)
                *sync.mutable_update()->add_participants() = *room.participant(other);
        }
        // Alone in the room there is nothing to bring up to date, and no message goes out.
        if (sync.has_update())
            send(oldSid, sync);
        return;
    }
    if (resume) {
        // Nothing to resume: the client must join afresh.
        livekit::SignalResponse response;
        response.mutable_leave()->set_can_reconnect(true);
        response.mutable_leave()->set_action(livekit::LeaveRequest::RECONNECT);
        // Written to the socket directly, because send() looks links up by participant sid and
        // this link has none yet.
        if (const std::optional<QByteArray> frame = codec::encodeResponse(response))
            socket->sendBinaryMessage(*frame);
        drop(socket, livekit::STATE_MISMATCH);
        return;
    }
    // The room answers the join on this link, so the link knows its participant first.
    const QString sid = newSid("PA_");
    link.participantSid = sid;
    // Runs the callback into send() before it returns, and may first send away an older
    // participant with the same identity.
    const QString joined = room.join(admission->identity, admission->name, m_settings, sid);
    Q_ASSERT(joined == sid);
    if (m_hooks.joined)
        m_hooks.joined(room, sid);
    emit participantJoined(room.name(), sid);
}

void Server::received(Link &link, const QByteArray &frame)
{
    // Restarted before decoding, so even a frame that cannot be decoded shows that the link is
    // alive.
    link.silence.start();
    const codec::DecodedRequest decoded = codec::decodeRequest(frame);
    if (!decoded.ok()) {
        qCDebug(lcSfu).noquote() << "frame dropped:" << codec::describe(decoded.error);
        return;
    }
    Room *room = this->room(link.room);
    const QString sid = link.participantSid;
    // Ignores frames from a link whose participant has left the room, for example one replaced by
    // a newer join under the same identity.
    if (!room || !room->participant(sid))
        return;
    const livekit::SignalRequest &request = decoded.message;
    switch (request.message_case()) {
    case livekit::SignalRequest::kOffer:
        if (m_hooks.offer)
            m_hooks.offer(*room, sid, request.offer());
        break;
    case livekit::SignalRequest::kAnswer:
        if (m_hooks.answer)
            m_hooks.answer(*room, sid, request.answer());
        break;
    case livekit::SignalRequest::kTrickle:
        if (m_hooks.trickle)
            m_hooks.trickle(*room, sid, request.trickle());
        break;
    case livekit::SignalRequest::kAddTrack:
        // The result is not needed here: on success the room itself answers the publisher.
        room->addTrack(sid, request.add_track());
        break;
    case livekit::SignalRequest::kMute:
        // The media side hears of it only if the room knows the track, whether live or still
        // pending.
        if (room->mute(sid, request.mute()) && m_hooks.muted)
            m_hooks.muted(*room, sid, request.mute());
        break;
    case livekit::SignalRequest::kSubscription:
        if (m_hooks.subscription)
            m_hooks.subscription(*room, sid, request.subscription());
        break;
    case livekit::SignalRequest::kTrackSetting:
        if (m_hooks.trackSettings)
            m_hooks.trackSettings(*room, sid, request.track_setting());
        break;
    case livekit::SignalRequest::kLeave:
        if (link.socket) {
            // Copied first, because drop() destroys the link; nothing may touch link after that
            // call.
            QWebSocket *socket = link.socket;
            drop(socket, livekit::CLIENT_INITIATED);
        }
        break;
    case livekit::SignalRequest::kPing: {
        livekit::SignalResponse response;
        response.set_pong(QDateTime::currentMSecsSinceEpoch());
        send(sid, response);
        break;
    }
    case livekit::SignalRequest::kPingReq: {
        livekit::SignalResponse response;
        // Returns the client's own timestamp beside the server's, so the client can work out the
        // round trip without matching clocks.
        response.mutable_pong_resp()->set_last_ping_timestamp(request.ping_req().timestamp());
        response.mutable_pong_resp()->set_timestamp(QDateTime::currentMSecsSinceEpoch());
        send(sid, response);
        break;
    }
    default:
        break;
    }
}

// Ends a link and removes its participant without any grace period. A second call for the same
// socket finds no entry and does nothing.
void Server::drop(QWebSocket *socket, livekit::DisconnectReason reason)
{
    const auto it = m_links.find(socket);
    if (it == m_links.end())
        return;
    // Taken out of the map but kept alive to the end, as depart() still needs its room and sid.
    // With the entry gone, nothing more is sent to this participant.
    std::unique_ptr<Link> link = std::move(it->second);
    m_links.erase(it);
    // Cut before closing, so the socket's disconnected signal does not lead back into lost().
    socket->disconnect(this);
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->close();
    socket->deleteLater();
    depart(link->room, link->participantSid, reason);
}

// Decides between leaving now and waiting for a resume. With the default grace of 10 seconds, a
// client that resumes after 4 keeps its sid and tracks, while one that stays away departs when the
// timer fires.
void Server::lost(QWebSocket *socket)
{
    const auto it = m_links.find(socket);
    if (it == m_links.end())
        return;
    // Copied because the link that holds them is erased below, and the timer needs the sid later.
    const QString roomName = it->second->room;
    const QString sid = it->second->participantSid;
    Room *room = this->room(roomName);
    if (m_resumeGrace.count() <= 0 || !room || !room->participant(sid)) {
        drop(socket, livekit::CLIENT_INITIATED);
        return;
    }
    // Only the link goes; the participant stays in the room, so the others see no change during
    // the grace period.
    m_links.erase(it);
    socket->disconnect(this);
    socket->deleteLater();
    auto grace = std::make_unique<QTimer>();
    grace->setSingleShot(true);
    connect(grace.get(), &QTimer::timeout, this, [this, sid] {
        const auto orphan = m_orphans.find(sid);
        if (orphan == m_orphans.end())
            return;
        const QString orphanRoom = orphan->second.room;
        // Inside the timer's own signal: it goes later.
        orphan->second.grace.release()->deleteLater();
        m_orphans.erase(orphan);
        depart(orphanRoom, sid, livekit::CLIENT_INITIATED);
    });
    grace->start(m_resumeGrace);
    // Stored after the timer has started, which is fine: it fires from the event loop, not before
    // this function returns.
    m_orphans[sid] = Orphan{roomName, std::move(grace)};
}

// The common end of each removal made by the server. It returns early if the room or participant
// is already gone, so hooks and signals do not fire twice.
void Server::depart(const QString &roomName, const QString &participantSid,
                    livekit::DisconnectReason reason)
{
    Room *room = this->room(roomName);
    if (!room || !room->participant(participantSid))
        return;
    // Runs while the participant and its tracks are still in the room, so the media side can look
    // them up for its cleanup.
    if (m_hooks.left)
        m_hooks.left(*room, participantSid);
    room->leave(participantSid, reason);
    emit participantLeft(room->name(), participantSid);
    // Comes last, because erasing the entry destroys the room that the pointer refers to.
    if (room->empty())
        m_rooms.erase(roomName);
}

} // namespace devserver::sfu
