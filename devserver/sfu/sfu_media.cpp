/*
 * Relays live audio and video between the participants of a room, giving each participant one
 * connection that receives and one that sends. Hooks bring in joins, leaves and signalling
 * messages. A track that arrives on a publisher connection is recorded, announced to the room and
 * added to the other participants' subscriber connections, each of which is then offered anew.
 * Negotiation runs in coroutines that can suspend while peers come and go, so state is found again
 * by participant sid after each wait. Loudness readings gather per peer, and a timer turns them
 * into speaker levels for each room.
 */
#include "sfu/sfu_media.h"

#include "gst/peer_connection.h"
#include "gst/sdp_msid.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <algorithm>
#include <exception>
#include <vector>

Q_LOGGING_CATEGORY(lcSfuMedia, "orvell.devserver.sfu.media")

namespace devserver::sfu {

namespace gst = orvell::media::gst;

namespace {

// A candidate is one SDP line; anything much longer is not one.
constexpr qsizetype kMaxCandidateInit = 4096;
// Below this the publisher is not speaking (a quiet room's microphone sits well under it).
constexpr double kSilentDb = -50.0;
// A level older than this is stale: the stream stopped or the track went.
constexpr qint64 kLevelMaxAgeMs = 1000;

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// One configuration serves both of a participant's connections and the probe in available(), so
// the probe tests the same setup that joined() will use.
gst::PeerConfig serverConfig()
{
    gst::PeerConfig config;
    // Nobody listens on the server; the level meter before the sink still measures.
    config.audioSink = QStringLiteral("fakesink sync=false async=false");
    // Loopback: the relay need not wait long for late packets.
    config.latencyMs = 100;
    // Pictures are relayed as they came, never looked at.
    config.decodeVideo = false;
    return config;
}

// The m-section with this mid, from its "m=" line; empty when there is none.
QString sectionOfMid(const QString &sdp, const QString &mid)
{
    const QStringList sections = gst::sdp::sections(sdp);
    // Entry 0 is the session part that precedes the first "m=" line, so the search starts at 1.
    for (qsizetype i = 1; i < sections.size(); ++i) {
        if (gst::sdp::attribute(sections[i], QStringLiteral("mid")) == mid)
            return sections[i];
    }
    return {};
}

QString midOfIndex(const QString &sdp, int mLineIndex)
{
    const QStringList sections = gst::sdp::sections(sdp);
    // Line indexes count from 0 but skip the session part: with three entries, 0 and 1 are valid
    // and map to entries 1 and 2, while 2 gives an empty mid.
    if (mLineIndex < 0 || mLineIndex + 1 >= sections.size())
        return {};
    return gst::sdp::attribute(sections[mLineIndex + 1], QStringLiteral("mid"));
}

// The reverse of midOfIndex(): a match in entry 2 gives index 1, and -1 means that no line has
// this mid.
int indexOfMid(const QString &sdp, const QString &mid)
{
    const QStringList sections = gst::sdp::sections(sdp);
    for (qsizetype i = 1; i < sections.size(); ++i) {
        if (gst::sdp::attribute(sections[i], QStringLiteral("mid")) == mid)
            return int(i - 1);
    }
    return -1;
}

// Whether the peer still sends on this m-section: not rejected (port 0), not inactive or
// receive-only.
bool sends(const QString &section)
{
    // A mid that is absent from the offer arrives here as an empty section and so counts as
    // stopped.
    if (section.isEmpty())
        return false;
    const QStringList lines = section.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList mLine = lines.value(0).split(QLatin1Char(' '));
    if (mLine.size() < 2 || mLine[1] == QLatin1String("0"))
        return false;
    // Only the two directions that rule out sending are looked for, so a section with a=sendonly,
    // a=sendrecv or no direction at all counts as sending.
    return std::none_of(lines.begin(), lines.end(), [](const QString &line) {
        return line == QLatin1String("a=inactive") || line == QLatin1String("a=recvonly");
    });
}

// The speaker level of a measured loudness: 0 below the threshold, up to 1 at full scale.
float speakerLevel(double rmsDb)
{
    if (rmsDb <= kSilentDb)
        return 0.0f;
    // The 50 dB above the threshold map linearly to 0..1: -25 dB gives 0.5 and -10 dB gives 0.8.
    // The lower bound keeps a barely audible voice apart from silence: -49.9 dB would give 0.002
    // and becomes 0.01.
    return float(std::clamp((rmsDb - kSilentDb) / -kSilentDb, 0.01, 1.0));
}

// The payload type an "a=<name>:<pt> …" line is about, or empty when it is another line.
QString payloadTypeOf(const QString &line)
{
    for (const char *name : {"a=rtpmap:", "a=fmtp:", "a=rtcp-fb:"}) {
        const QLatin1String prefix(name);
        // For "a=rtpmap:111 opus/48000/2" the text after the prefix is cut at the first space,
        // which leaves "111".
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
    }
    return {};
}

// Works in passes: find the payload types of the wanted codec, cut the "m=" line down to them,
// collect the retransmission SSRCs, then copy the lines that still apply. A section it cannot
// narrow is returned unchanged.
QString narrowSection(const QString &section)
{
    QStringList lines = section.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList mLine = lines.value(0).split(QLatin1Char(' '));
    // The fields are media, port, protocol and then the formats; with fewer than four there is no
    // format to choose from.
    if (mLine.size() < 4)
        return section;
    const QString kind = mLine[0].mid(2);
    const QLatin1String wanted(kind == QLatin1String("audio")   ? "OPUS"
                               : kind == QLatin1String("video") ? "VP8"
                                                                : "");
    // Other kinds of section, such as a data channel's "m=application", pass through untouched.
    if (wanted.isEmpty())
        return section;
    QStringList keep;
    for (const QString &line : std::as_const(lines)) {
        if (!line.startsWith(QLatin1String("a=rtpmap:")))
            continue;
        // "a=rtpmap:96 VP8/90000" yields "VP8". The comparison ignores case because codec names
        // are case-insensitive in SDP, and Opus is usually written in lower case.
        const QString codec = line.section(QLatin1Char(' '), 1).section(QLatin1Char('/'), 0, 0);
        if (codec.compare(wanted, Qt::CaseInsensitive) == 0)
            keep << payloadTypeOf(line);
    }
    // Without this return the "m=" line would be left with no formats at all.
    if (keep.isEmpty())
        return section;
    const QStringList formats = mLine.mid(3);
    mLine = mLine.mid(0, 3);
    // Walking the client's own list keeps its order of preference: "m=video 9 UDP/TLS/RTP/SAVPF 96
    // 97 98" with only 96 kept becomes "m=video 9 UDP/TLS/RTP/SAVPF 96".
    for (const QString &format : formats) {
        if (keep.contains(format))
            mLine << format;
    }
    lines[0] = mLine.join(QLatin1Char(' '));
    // The retransmission stream's SSRC goes with its group.
    QStringList dropSsrcs;
    // "a=ssrc-group:FID 1111 2222" pairs the media stream with its retransmission; skipping two
    // fields leaves 2222 to drop. This needs a pass of its own so that the result does not depend
    // on whether the group comes before its a=ssrc lines.
    for (const QString &line : std::as_const(lines)) {
        if (line.startsWith(QLatin1String("a=ssrc-group:FID ")))
            dropSsrcs << line.split(QLatin1Char(' ')).mid(2);
    }
    QStringList kept;
    for (const QString &line : std::as_const(lines)) {
        const QString payloadType = payloadTypeOf(line);
        // Lines that name no payload type, such as the mid, the direction or the ICE credentials,
        // give an empty string and go on to the next checks.
        if (!payloadType.isEmpty() && !keep.contains(payloadType))
            continue;
        if (line.startsWith(QLatin1String("a=rid:")) ||
            line.startsWith(QLatin1String("a=simulcast:")) ||
            line.startsWith(QLatin1String("a=ssrc-group:FID ")))
            continue;
        if (line.startsWith(QLatin1String("a=ssrc:")) &&
            dropSsrcs.contains(line.mid(7).section(QLatin1Char(' '), 0, 0)))
            continue;
        kept << line;
    }
    // The split removed the final line break, so it is put back; relayableOffer() joins sections
    // with nothing between them.
    return kept.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

QString relayableOffer(const QString &sdp)
{
    QStringList sections = gst::sdp::sections(sdp);
    // The session part in entry 0 is left alone. Each section also keeps its place, because the
    // answer must have the same media lines in the same order as the offer.
    for (qsizetype i = 1; i < sections.size(); ++i)
        sections[i] = narrowSection(sections[i]);
    return sections.join(QString());
}

Media::Media(QObject *parent)
    : QObject(parent)
{
    // The timer runs from construction on; until attach() supplies a server, updateSpeakers()
    // returns at once.
    m_speakerTimer.setInterval(kSpeakerInterval);
    connect(&m_speakerTimer, &QTimer::timeout, this, &Media::updateSpeakers);
    m_speakerTimer.start();
}

Media::~Media()
{
    // Not inside any of their signals here: they can go at once, relays before their sources.
    for (auto &[sid, peer] : m_peers) {
        if (peer->subscriber)
            delete peer->subscriber.data();
    }
    for (auto &[sid, peer] : m_peers) {
        if (peer->publisher)
            delete peer->publisher.data();
    }
}

bool Media::available()
{
    return gst::PeerConnection(serverConfig()).isValid();
}

MediaHooks Media::hooks()
{
    MediaHooks hooks;
    // The lambdas copy this guard instead of capturing the bare pointer, so a hook that outlives
    // the object finds null and returns.
    const QPointer<Media> self(this);
    hooks.joined = [self](Room &room, const QString &sid) {
        if (self)
            self->joined(room, sid);
    };
    hooks.left = [self](Room &, const QString &sid) {
        if (self)
            self->left(sid);
    };
    hooks.offer = [self](Room &, const QString &sid, const livekit::SessionDescription &offer) {
        if (self)
            self->offered(sid, offer);
    };
    hooks.answer = [self](Room &, const QString &sid, const livekit::SessionDescription &answer) {
        if (self)
            self->answered(sid, answer);
    };
    hooks.trickle = [self](Room &, const QString &sid, const livekit::TrickleRequest &trickle) {
        if (self)
            self->trickled(sid, trickle);
    };
    // Every participant receives every track (auto-subscribe), at full quality: turning a
    // track off for one subscriber would need a pause in the relay that the peer connection
    // does not offer, so such requests are only logged.
    hooks.subscription = [](Room &, const QString &sid, const livekit::UpdateSubscription &) {
        qCDebug(lcSfuMedia).noquote() << sid << "changed its subscriptions; ignored";
    };
    hooks.trackSettings = [](Room &, const QString &sid,
                             const livekit::UpdateTrackSettings &settings) {
        if (settings.disabled())
            qCDebug(lcSfuMedia).noquote() << sid << "disabled tracks; still relayed";
    };
    // A muted client sends silence or black frames itself; the room has told the others.
    return hooks;
}

void Media::attach(Server *server)
{
    m_server = server;
}

// The pointer is good only until left() removes the entry, so callers look it up again after each
// co_await. Null means that the participant has gone or never joined.
Media::Peer *Media::peer(const QString &sid)
{
    const auto it = m_peers.find(sid);
    return it == m_peers.end() ? nullptr : it->second.get();
}

// The room is looked up by name on each call and no pointer to it is kept, so callers must handle
// null.
Room *Media::roomOf(const Peer &peer) const
{
    return m_server ? m_server->room(peer.room) : nullptr;
}

void Media::send(const QString &sid, const livekit::SignalResponse &response)
{
    if (m_server)
        m_server->send(sid, response);
}

void Media::joined(Room &room, const QString &sid)
{
    // Someone sent away by the room itself (a second join under the same identity) never
    // passed through the leave hook.
    std::vector<QString> gone;
    // The sids are collected first because left() erases from the map being walked here.
    for (const auto &[otherSid, other] : m_peers) {
        if (other->room == room.name() && !room.participant(otherSid))
            gone.push_back(otherSid);
    }
    for (const QString &otherSid : gone)
        left(otherSid);

    // The peer lives on the heap, so the reference to it stays valid when the unique_ptr moves
    // into the map and when other entries change.
    auto owned = std::make_unique<Peer>();
    Peer &fresh = *owned;
    fresh.room = room.name();
    fresh.sid = sid;
    fresh.publisher = new PeerConnection(serverConfig());
    fresh.subscriber = new PeerConnection(serverConfig());
    m_peers[sid] = std::move(owned);

    PeerConnection *publisher = fresh.publisher;
    PeerConnection *subscriber = fresh.subscriber;
    // The handlers capture the sid and not the peer, so one that fires late looks it up and finds
    // nothing.
    connect(publisher, &PeerConnection::iceCandidate, this,
            [this, sid](int index, const QString &candidate) {
                candidateFound(sid, livekit::PUBLISHER, index, candidate);
            });
    connect(subscriber, &PeerConnection::iceCandidate, this,
            [this, sid](int index, const QString &candidate) {
                candidateFound(sid, livekit::SUBSCRIBER, index, candidate);
            });
    connect(publisher, &PeerConnection::remoteTrackAdded, this,
            [this, sid](const gst::RemoteTrackInfo &track) { trackArrived(sid, track); });
    connect(publisher, &PeerConnection::remoteTrackRemoved, this,
            [this, sid](const QString &remoteTrackId) { trackGone(sid, remoteTrackId); });
    connect(publisher, &PeerConnection::audioLevel, this,
            [this, sid](const QString &remoteTrackId, double rmsDb, double) {
                // The time is stored beside the level so that updateSpeakers() can ignore a track
                // whose readings have stopped.
                if (Peer *p = peer(sid)) {
                    p->levelsDb[remoteTrackId] = rmsDb;
                    p->levelTimes[remoteTrackId] = QDateTime::currentMSecsSinceEpoch();
                }
            });
    for (PeerConnection *pc : {publisher, subscriber}) {
        connect(pc, &PeerConnection::connectionStateChanged, this,
                [this, sid](gst::ConnectionState state) {
                    Peer *p = peer(sid);
                    Room *current = p ? roomOf(*p) : nullptr;
                    // Either connection reaching this state is enough to mark the participant
                    // active, so the call can come once for each of them.
                    if (current && state == gst::ConnectionState::connected)
                        current->setActive(sid);
                });
        connect(pc, &PeerConnection::errorOccurred, this, [sid](const QString &message) {
            qCDebug(lcSfuMedia).noquote() << sid << "media error:" << message;
        });
    }

    // A late joiner receives everything already live, offered at once.
    bool any = false;
    // forward() stands on the left of the || so that it runs for every track; the other way round,
    // the first success would skip the rest.
    for (const Room::TrackRef &track : room.tracksFor(sid))
        any = forward(fresh, track.publisherSid, text(track.info.sid())) || any;
    if (any)
        renegotiate(sid);
}

void Media::left(const QString &sid)
{
    const auto it = m_peers.find(sid);
    if (it == m_peers.end())
        return;
    Peer &leaving = *it->second;
    // unpublish() erases from the published map, so the sids are copied out before the loop that
    // calls it.
    std::vector<QString> tracks;
    for (const auto &[trackSid, published] : leaving.published)
        tracks.push_back(trackSid);
    for (const QString &trackSid : tracks)
        unpublish(leaving, trackSid);

    // The entry leaves the map before its connections are torn down, so a coroutine that resumes
    // later finds no peer and stops. The local owner keeps the two pointers reachable for the loop
    // below.
    const std::unique_ptr<Peer> owned = std::move(it->second);
    m_peers.erase(it);
    // The hook may run inside a signal of anything; the connections go from the event loop.
    for (PeerConnection *pc : {owned->subscriber.data(), owned->publisher.data()}) {
        if (!pc)
            continue;
        // Deletion comes later, so the signals are cut now to keep the old connections from
        // calling back in the meantime.
        pc->disconnect(this);
        pc->deleteLater();
    }
}

void Media::offered(const QString &sid, const livekit::SessionDescription &offer)
{
    Peer *p = peer(sid);
    if (!p)
        return;
    if (offer.type() != "offer") {
        qCDebug(lcSfuMedia).noquote() << sid << "sent an offer of type" << text(offer.type());
        return;
    }
    // If answerOffers() is already busy with this peer, the call below returns at once and the
    // running loop picks this offer up from the queue.
    p->offers.push_back(offer);
    answerOffers(sid);
}

void Media::answered(const QString &sid, const livekit::SessionDescription &answer)
{
    Peer *p = peer(sid);
    if (!p)
        return;
    // Once applyAnswer() clears offerOut, a repeated answer stops here until another offer goes
    // out.
    if (!p->offerOut || answer.type() != "answer") {
        qCDebug(lcSfuMedia).noquote() << sid << "sent an answer nobody asked for";
        return;
    }
    applyAnswer(sid, text(answer.sdp()));
}

void Media::trickled(const QString &sid, const livekit::TrickleRequest &trickle)
{
    Peer *p = peer(sid);
    if (!p)
        return;
    const QByteArray init = QByteArray::fromStdString(trickle.candidateinit());
    // Oversized or malformed input becomes an empty object, which lacks the "candidate" key and is
    // therefore logged and dropped below.
    const QJsonObject json =
        init.size() <= kMaxCandidateInit ? QJsonDocument::fromJson(init).object() : QJsonObject();
    const QString candidate = json.value(QLatin1String("candidate")).toString();
    if (candidate.isEmpty()) {
        // A key that is present but empty marks the end of the candidates and is no error, so it
        // passes without a log line.
        if (!json.contains(QLatin1String("candidate")))
            qCDebug(lcSfuMedia).noquote() << sid << "sent a candidate that is not one";
        return; // or the end of its candidates
    }
    const bool toPublisher = trickle.target() == livekit::PUBLISHER;
    PeerConnection *pc = toPublisher ? p->publisher.data() : p->subscriber.data();
    if (!pc)
        return;
    int index = -1;
    const QJsonValue line = json.value(QLatin1String("sdpMLineIndex"));
    if (line.isDouble())
        index = line.toInt(-1);
    // The mid is a fallback for a missing or unusable index. It is looked up in the offer of that
    // connection: the client wrote the publisher's, so that is the remote description, and we
    // wrote the subscriber's, so that is the local one.
    if (index < 0) {
        const QString description = toPublisher ? pc->remoteDescription() : pc->localDescription();
        index = indexOfMid(description, json.value(QLatin1String("sdpMid")).toString());
    }
    // Everything is bundled on one transport: any line reaches it.
    pc->addIceCandidate(std::max(index, 0), candidate);
}

void Media::candidateFound(const QString &sid, livekit::SignalTarget target, int mLineIndex,
                           const QString &candidate)
{
    Peer *p = peer(sid);
    if (!p)
        return;
    PeerConnection *pc = target == livekit::PUBLISHER ? p->publisher.data() : p->subscriber.data();
    QJsonObject json{{QStringLiteral("candidate"), candidate},
                     {QStringLiteral("sdpMLineIndex"), mLineIndex}};
    // The mid goes along only when the local description already names one for this line; the
    // index is sent in either case.
    if (pc) {
        const QString mid = midOfIndex(pc->localDescription(), mLineIndex);
        if (!mid.isEmpty())
            json.insert(QStringLiteral("sdpMid"), mid);
    }
    livekit::SignalResponse response;
    response.mutable_trickle()->set_candidateinit(
        QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString());
    response.mutable_trickle()->set_target(target);
    send(sid, response);
}

// Answers the queued offers one after another. The sid is taken by value because a reference could
// dangle once the coroutine suspends.
QCoro::Task<void> Media::answerOffers(QString sid)
{
    const QPointer<Media> self(this);
    Peer *p = peer(sid);
    if (!p || p->answering)
        co_return;
    // Set before the first wait, so a second call for the same peer returns above and two offers
    // never negotiate at once on one connection.
    p->answering = true;
    while (p && !p->offers.empty()) {
        const livekit::SessionDescription offer = p->offers.front();
        p->offers.pop_front();
        const QPointer<PeerConnection> pc = p->publisher;
        if (!pc)
            break;
        const QString sdp = text(offer.sdp());
        QString answer;
        try {
            // Only the connection sees the narrowed offer; the full text is kept for
            // dropStoppedTracks() below.
            co_await pc->setRemoteDescription(gst::SdpType::offer, relayableOffer(sdp));
            // The connection may have been deleted during the wait, so the guard is tested before
            // it is used again.
            if (pc)
                answer = co_await pc->createAnswer();
        } catch (const std::exception &error) {
            qCWarning(lcSfuMedia).noquote() << sid << "publisher offer refused:" << error.what();
        }
        // This test must come before peer(), which reads a member of this object.
        if (!self)
            co_return;
        p = peer(sid);
        // The participant may have left, or rejoined with a new connection, while this was
        // suspended; an answer from the old one must not be sent.
        if (!p || p->publisher != pc)
            co_return;
        // A refused offer gets no answer, and the loop moves on to the next one in the queue.
        if (answer.isEmpty())
            continue;
        dropStoppedTracks(*p, sdp);
        livekit::SignalResponse response;
        response.mutable_answer()->set_type("answer");
        response.mutable_answer()->set_sdp(answer.toStdString());
        // The answer carries the id of the offer it belongs to, so the two can be matched.
        response.mutable_answer()->set_id(offer.id());
        send(sid, response);
        p = peer(sid);
    }
    if (p)
        p->answering = false;
}

void Media::renegotiate(const QString &sid)
{
    // The task is not awaited: QCoro starts it at once, so it runs to its first suspension inside
    // this call and finishes on its own later.
    offerSubscriber(sid);
}

// Sends one offer for all that the subscriber connection carries now. Changes made while an offer
// is out are folded into a single follow-up by applyAnswer().
QCoro::Task<void> Media::offerSubscriber(QString sid)
{
    const QPointer<Media> self(this);
    Peer *p = peer(sid);
    if (!p || !p->subscriber)
        co_return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With an offer made at 0 s, a change at 4 s only sets the flag, while a change at 12 s is
    // past the 10 s limit and offers again. The limit is checked only here, so nothing is resent
    // until something changes.
    if (p->offerOut && now - p->offeredAt < kAnswerTimeout.count()) {
        // One negotiation at a time: the change goes into the next offer, after the answer.
        p->again = true;
        co_return;
    }
    if (p->offerOut)
        qCWarning(lcSfuMedia).noquote() << sid << "never answered our offer; offering again";
    // Set before createOffer() is awaited, so a change during that wait also takes the branch
    // above.
    p->offerOut = true;
    p->again = false;
    p->offeredAt = now;
    const QPointer<PeerConnection> pc = p->subscriber;
    QString sdp;
    try {
        sdp = co_await pc->createOffer();
    } catch (const std::exception &error) {
        qCWarning(lcSfuMedia).noquote() << sid << "no subscriber offer:" << error.what();
    }
    if (!self)
        co_return;
    p = peer(sid);
    if (!p || p->subscriber != pc)
        co_return;
    // No offer went out, so no answer will come; clearing the flag lets the next change try at
    // once and not wait for the timeout.
    if (sdp.isEmpty()) {
        p->offerOut = false;
        co_return;
    }
    livekit::SignalResponse response;
    livekit::SessionDescription *offer = response.mutable_offer();
    offer->set_type("offer");
    offer->set_sdp(sdp.toStdString());
    // The counter is raised first, so a peer's first offer has id 1.
    offer->set_id(++p->offerId);
    const auto tracks = pc->localTracks();
    // The map tells the client which track sid each media line carries. A track without a mid has
    // no line to name yet and is left out.
    for (const gst::LocalTrackInfo &track : tracks) {
        if (!track.mid.isEmpty())
            (*offer->mutable_mid_to_track_id())[track.mid.toStdString()] =
                track.trackId.toStdString();
    }
    send(sid, response);
}

QCoro::Task<void> Media::applyAnswer(QString sid, QString sdp)
{
    const QPointer<Media> self(this);
    Peer *p = peer(sid);
    if (!p || !p->subscriber)
        co_return;
    const QPointer<PeerConnection> pc = p->subscriber;
    try {
        co_await pc->setRemoteDescription(gst::SdpType::answer, std::move(sdp));
    } catch (const std::exception &error) {
        qCWarning(lcSfuMedia).noquote() << sid << "subscriber answer refused:" << error.what();
    }
    if (!self)
        co_return;
    p = peer(sid);
    if (!p || p->subscriber != pc)
        co_return;
    // A refused answer ends the round too; otherwise later changes would be held back until the
    // timeout.
    p->offerOut = false;
    if (p->again) {
        p->again = false;
        renegotiate(sid);
    }
}

void Media::trackArrived(const QString &sid, const gst::RemoteTrackInfo &track)
{
    Peer *p = peer(sid);
    Room *room = p ? roomOf(*p) : nullptr;
    if (!room)
        return;
    // The client's SDP names the track by the id it announced it with.
    const std::optional<QString> trackSid = room->trackSidOfCid(sid, track.trackId);
    if (!trackSid) {
        qCDebug(lcSfuMedia).noquote()
            << sid << "sends media no announced track matches:" << track.trackId;
        return;
    }
    // Recorded before the loop below, because forward() finds the track through this map.
    p->published[*trackSid] = Published{track.id, track.trackId, track.mid};
    room->trackLive(sid, *trackSid, track.mid);
    for (auto &[otherSid, other] : m_peers) {
        // The sid test keeps publishers from receiving their own media, and only a subscriber that
        // really gained a track is offered anew.
        if (otherSid != sid && other->room == p->room && forward(*other, sid, *trackSid))
            renegotiate(otherSid);
    }
}

void Media::trackGone(const QString &sid, const QString &remoteTrackId)
{
    Peer *p = peer(sid);
    if (!p)
        return;
    p->levelsDb.erase(remoteTrackId);
    p->levelTimes.erase(remoteTrackId);
    // Finding no entry is normal here: the media may have matched no announced track, or
    // dropStoppedTracks() may have unpublished it already.
    for (const auto &[trackSid, published] : p->published) {
        if (published.remoteTrackId == remoteTrackId) {
            const QString gone = trackSid; // unpublish() erases the entry
            unpublish(*p, gone);
            return;
        }
    }
}

// Adds the track to the connection but sends nothing; on true the caller must renegotiate, which
// lets joined() cover many tracks with one offer.
bool Media::forward(Peer &subscriber, const QString &publisherSid, const QString &trackSid)
{
    if (subscriber.forwarded.contains(trackSid) || !subscriber.subscriber)
        return false;
    Peer *publisher = peer(publisherSid);
    if (!publisher || !publisher->publisher)
        return false;
    const auto it = publisher->published.find(trackSid);
    if (it == publisher->published.end())
        return false;
    // The protocol's msid: "<participant sid>|<track sid>" and the track sid.
    const QString local = subscriber.subscriber->addForwardedTrack(
        *publisher->publisher, it->second.remoteTrackId,
        gst::TrackLabel{publisherSid + QLatin1Char('|') + trackSid, trackSid});
    // Nothing is recorded on failure, so a later call for the same track can try again.
    if (local.isEmpty())
        return false;
    subscriber.forwarded[trackSid] = local;
    return true;
}

void Media::unpublish(Peer &publisher, const QString &trackSid)
{
    // The sid must not be a reference to this map's own key, which is destroyed here while the sid
    // is still needed below; callers pass a copy.
    publisher.published.erase(trackSid);
    for (auto &[sid, other] : m_peers) {
        const auto it = other->forwarded.find(trackSid);
        if (it == other->forwarded.end())
            continue;
        if (other->subscriber)
            other->subscriber->removeTrack(it->second);
        other->forwarded.erase(it);
        renegotiate(sid);
    }
    if (Room *room = roomOf(publisher))
        room->unpublish(publisher.sid, trackSid);
}

void Media::dropStoppedTracks(Peer &publisher, const QString &offerSdp)
{
    // Collected first, since unpublish() changes the map that this loop walks.
    std::vector<QString> stopped;
    for (const auto &[trackSid, published] : publisher.published) {
        const QString section = sectionOfMid(offerSdp, published.mid);
        const gst::sdp::Msid msid = gst::sdp::msidOfMid(offerSdp, published.mid);
        // The msid is compared as well because a media line can be reused: if the same mid now
        // carries another track id, the old track has stopped even though the line still sends.
        if (!sends(section) || msid.trackId != published.cid)
            stopped.push_back(trackSid);
    }
    for (const QString &trackSid : stopped)
        unpublish(publisher, trackSid);
}

void Media::updateSpeakers()
{
    if (!m_server)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Levels are grouped by room name and then by participant sid, so one pass over the peers
    // serves all rooms.
    std::map<QString, std::map<QString, float>> byRoom;
    for (const auto &[sid, p] : m_peers) {
        float level = 0;
        for (const auto &[trackId, db] : p->levelsDb) {
            const auto at = p->levelTimes.find(trackId);
            // A participant's level is that of the loudest track with a recent reading: one 1000
            // ms old still counts, one 1001 ms old does not.
            if (at != p->levelTimes.end() && now - at->second <= kLevelMaxAgeMs)
                level = std::max(level, speakerLevel(db));
        }
        // Silent participants are entered too, with 0, so the room also learns that someone has
        // stopped speaking.
        byRoom[p->room][sid] = level;
    }
    for (const auto &[name, levels] : byRoom) {
        if (Room *room = m_server->room(name))
            room->setSpeakers(levels);
    }
}

} // namespace devserver::sfu
