/*
 * Runs a session with a LiveKit server: the signal client carries requests and server messages,
 * one peer connection sends our tracks and a second receives those of others. connectTo() joins,
 * builds both connections and waits for the primary one; publishing first asks the server for a
 * track, then adds it to the publisher and starts a new offer. Long steps are coroutines that
 * suspend while signals arrive, so the room may be closed or destroyed before they continue;
 * m_alive, m_closed and the connection pointers tell them which. Steps in waitFor() are woken by
 * progressed(), emitted when a track is accepted, an answer is applied, a connection changes state
 * or the room closes.
 */
#include "rtc/rtc_room.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QUuid>
#include <QVideoSink>
#include <algorithm>
#include <coroutine>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcRtc, "orvell.media.rtc", QtInfoMsg)

namespace orvell::media::rtc {

namespace {

using namespace std::chrono_literals;

// The task is taken by value so that it lives in this coroutine's frame until it has finished.
QCoro::Task<void> runGuarded(QCoro::Task<void> task, const char *what)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        qCWarning(lcRtc) << what << "failed:" << error.what();
    }
}

// Started and left to finish on its own; failures are logged.
void spawn(QCoro::Task<void> task, const char *what)
{
    // The returned task is dropped on purpose. A QCoro task starts running when it is called and
    // carries on after its handle is gone.
    runGuarded(std::move(task), what);
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

DisconnectReason toReason(::livekit::DisconnectReason reason)
{
    switch (reason) {
    case ::livekit::CLIENT_INITIATED:
        return DisconnectReason::clientInitiated;
    case ::livekit::SERVER_SHUTDOWN:
        return DisconnectReason::serverShutdown;
    case ::livekit::PARTICIPANT_REMOVED:
        return DisconnectReason::participantRemoved;
    case ::livekit::ROOM_DELETED:
        return DisconnectReason::roomDeleted;
    // Every other reason the server may give is reported as `other`.
    default:
        return DisconnectReason::other;
    }
}

::livekit::VideoQuality toWire(VideoQuality quality)
{
    switch (quality) {
    case VideoQuality::low:
        return ::livekit::LOW;
    case VideoQuality::medium:
        return ::livekit::MEDIUM;
    case VideoQuality::high:
        break;
    }
    return ::livekit::HIGH;
}

// The media id of the m-line at `index` in an SDP, for the candidate's sdpMid.
QString midAt(const QString &sdp, int index)
{
    // Starts at -1 so that the first m= line becomes index 0, and attributes before it belong to
    // no media section. Rows are trimmed because SDP lines end in CR LF and the split removes only
    // the LF. In an SDP whose second section has a=mid:audio1, index 1 gives "audio1"; a section
    // without a mid gives an empty string.
    int line = -1;
    for (QStringView row : QStringView(sdp).split(u'\n')) {
        row = row.trimmed();
        if (row.startsWith(u"m="))
            ++line;
        else if (line == index && row.startsWith(u"a=mid:"))
            return row.mid(6).toString();
    }
    return {};
}

// The reverse of midAt(), for candidates that name their section only by mid. The result is -1
// when no section has it.
int indexOfMid(const QString &sdp, const QString &mid)
{
    int line = -1;
    for (QStringView row : QStringView(sdp).split(u'\n')) {
        row = row.trimmed();
        if (row.startsWith(u"m="))
            ++line;
        else if (row.startsWith(u"a=mid:") && row.mid(6) == mid)
            return line;
    }
    return -1;
}

// A video that a view draws: it attaches the view's sink to a connection's track (received and
// decoded, or our own before encoding), as long as that connection lives.
class ConnectionVideo final : public VideoTrack {
public:
    // The id may also be that of one of our own tracks: publishVideo() passes what addVideoTrack()
    // returned, together with the publisher connection.
    ConnectionVideo(gst::PeerConnection *pc, QString remoteTrackId)
        : m_pc(pc)
        , m_id(std::move(remoteTrackId))
    {}
    void attach(QVideoSink *sink) override
    {
        if (m_pc)
            m_pc->attachVideoSink(m_id, sink);
    }
    void detach(QVideoSink *sink) override
    {
        if (m_pc)
            m_pc->detachVideoSink(m_id, sink);
    }

private:
    // Becomes null when the connection is deleted, so a view that still holds this track can
    // attach and detach without effect.
    QPointer<gst::PeerConnection> m_pc;
    QString m_id;
};

// Suspends a step until the room reports progress or the limit passes. (Not QCoro's signal
// awaiter: with a time limit, a second emission queued before it resumed reached a destroyed
// awaiter.) The step resumes from the event loop, never inside the signal that woke it.
class ProgressWait {
public:
    ProgressWait(RtcRoom *room, std::chrono::milliseconds limit)
        : m_state(std::make_shared<State>())
    {
        m_state->room = room;
        m_state->limit = limit;
    }
    // Suspends even if progress was reported a moment ago. waitFor() therefore checks its
    // condition before each wait.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        // Copies of the awaiter share one state; the first wake-up disarms both triggers.
        State *state = m_state.get();
        // The raw pointer stays valid because the awaiter, which owns the state, lives in the
        // suspended coroutine's frame until the resume. Disarming comes first: a second wake-up
        // would resume a coroutine that is already running or finished. The queued call has the
        // room as its context, so Qt drops it if the room is destroyed before it runs.
        const auto wake = [state, waiter] {
            QObject::disconnect(state->progress);
            state->timer.stop();
            state->timer.disconnect();
            QMetaObject::invokeMethod(
                state->room, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        };
        state->progress = QObject::connect(state->room, &RtcRoom::progressed, state->room, wake);
        state->timer.setSingleShot(true);
        QObject::connect(&state->timer, &QTimer::timeout, state->room, wake);
        state->timer.start(state->limit);
    }
    void await_resume() const noexcept {}

private:
    // Kept on the heap because a QTimer cannot be copied while the awaiter can.
    struct State {
        RtcRoom *room = nullptr;
        std::chrono::milliseconds limit{0};
        QMetaObject::Connection progress;
        QTimer timer;
    };
    std::shared_ptr<State> m_state;
};

// Made by us before the server knows the track. The server's reply carries it back, which is how
// addTrack() finds the reply that belongs to its request. It is "TR_" and 16 hex digits, 19
// characters in all.
QString newCid()
{
    return QStringLiteral("TR_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

} // namespace

// Local participant ------------------------------------------------------------------------------

QList<Publication *> RtcLocalParticipant::publications() const
{
    // The pointers are borrowed: one is valid until unpublish() erases its entry.
    QList<Publication *> list;
    for (const auto &publication : m_publications)
        list << publication.get();
    return list;
}

// Gives the first match. The publishing methods keep to one track per microphone, camera and
// screen by checking here first.
RtcLocalPublication *RtcLocalParticipant::find(TrackSource source) const
{
    for (const auto &publication : m_publications) {
        if (publication->trackSource == source)
            return publication.get();
    }
    return nullptr;
}

RtcLocalPublication *RtcLocalParticipant::findSid(const QString &sid) const
{
    for (const auto &publication : m_publications) {
        if (publication->trackSid == sid)
            return publication.get();
    }
    return nullptr;
}

QCoro::Task<void> RtcLocalParticipant::publishMicrophone(AudioCapture capture, AudioPublish publish)
{
    // Stored before the early return, so the settings are kept even when a microphone is already
    // live. That track goes on unchanged; the new settings count from the next publishMicrophone()
    // that setMicrophoneEnabled() or a device switch starts.
    m_audioCapture = capture;
    m_audioPublish = publish;
    if (find(TrackSource::microphone))
        co_return;
    // Only the local copy gets the room's chosen input. The stored settings keep "no device", so a
    // later publish picks up whatever input is chosen by then.
    if (!capture.deviceId && m_room.m_input)
        capture.deviceId = m_room.m_input;
    const QString description = m_room.m_sources.microphone(capture, m_room.m_output);

    ::livekit::AddTrackRequest request;
    const QString cid = newCid();
    request.set_cid(utf8(cid));
    request.set_name("microphone");
    request.set_type(::livekit::AUDIO);
    request.set_source(::livekit::MICROPHONE);
    request.set_disable_dtx(!publish.dtx);
    // Redundant audio is not something our encoder produces.
    request.set_disable_red(true);
    // A copy of the shared flag outlives the room. This participant belongs to the room, so after
    // the co_await neither `this` nor m_room may be touched until the flag has been read.
    auto alive = m_room.m_alive;
    const ::livekit::TrackInfo info = co_await m_room.addTrack(request);
    // The flag covers a destroyed room, the null publisher a room that was closed but still
    // exists.
    if (!*alive || !m_room.m_publisher)
        throw std::runtime_error("комната закрыта");
    const gst::TrackLabel label{m_sid, cid};
    // The microphone is opened only now, once the server has accepted the track and given it a
    // sid.
    const QString trackId =
        m_room.m_publisher->addAudioTrack(description, label, publish.maxBitrate, publish.dtx);
    if (trackId.isEmpty())
        throw std::runtime_error("не удалось открыть микрофон");
    auto publication = std::make_unique<RtcLocalPublication>();
    publication->trackSid = text(info.sid());
    publication->cid = cid;
    publication->localTrackId = trackId;
    publication->trackKind = TrackKind::audio;
    publication->trackSource = TrackSource::microphone;
    m_publications.push_back(std::move(publication));
    // The track must already be on the publisher, since the offer describes what the connection
    // holds at that moment.
    m_room.negotiatePublisher();
    emit m_room.localTrackPublished(TrackSource::microphone);
}

// Shared by camera and screen. The arguments are taken by value because the coroutine still needs
// them after it has suspended and the caller's own may be gone.
QCoro::Task<void> RtcLocalParticipant::publishVideo(TrackSource source, QString description,
                                                    VideoCapture capture)
{
    ::livekit::AddTrackRequest request;
    const QString cid = newCid();
    request.set_cid(utf8(cid));
    request.set_name(source == TrackSource::screenShare ? "screen" : "camera");
    request.set_type(::livekit::VIDEO);
    request.set_source(toWire(source));
    // Clamped before the conversion: -1 as an unsigned 32-bit number would be announced as
    // 4294967295 pixels.
    request.set_width(uint32_t(std::max(capture.width, 0)));
    request.set_height(uint32_t(std::max(capture.height, 0)));
    ::livekit::VideoLayer *layer = request.add_layers();
    // A single layer of full size, matching the one encoding that is sent.
    layer->set_quality(::livekit::HIGH);
    layer->set_width(request.width());
    layer->set_height(request.height());
    layer->set_bitrate(uint32_t(std::max(capture.maxBitrate, 0)));
    auto alive = m_room.m_alive;
    const ::livekit::TrackInfo info = co_await m_room.addTrack(request);
    if (!*alive || !m_room.m_publisher)
        throw std::runtime_error("комната закрыта");
    gst::VideoEncoding encoding;
    encoding.maxBitrate = capture.maxBitrate;
    encoding.fps = capture.fps;
    // The size is passed on only when both sides are known. Otherwise the encoding keeps the
    // defaults of gst::VideoEncoding.
    if (capture.width > 0 && capture.height > 0) {
        encoding.width = capture.width;
        encoding.height = capture.height;
    }
    const gst::TrackLabel label{m_sid, cid};
    const QString trackId = m_room.m_publisher->addVideoTrack(description, encoding, label);
    if (trackId.isEmpty())
        throw std::runtime_error(source == TrackSource::screenShare ? "не удалось захватить экран"
                                                                    : "не удалось открыть камеру");
    auto publication = std::make_unique<RtcLocalPublication>();
    publication->trackSid = text(info.sid());
    publication->cid = cid;
    publication->localTrackId = trackId;
    publication->trackKind = TrackKind::video;
    publication->trackSource = source;
    publication->capture = capture;
    // Our own picture is drawn from the publisher connection, so it stops with that connection.
    publication->video = std::make_shared<ConnectionVideo>(m_room.m_publisher.get(), trackId);
    m_publications.push_back(std::move(publication));
    m_room.negotiatePublisher();
    emit m_room.localTrackPublished(source);
}

QCoro::Task<void> RtcLocalParticipant::unpublish(Publication *publication)
{
    // The pointer is only compared, not followed, until it is found in the list. One that has
    // already been unpublished, or belongs to someone else, does nothing.
    auto it = std::find_if(m_publications.begin(), m_publications.end(),
                           [&](const auto &p) { return p.get() == publication; });
    if (it == m_publications.end())
        co_return;
    // Copied now because the erase below destroys the publication, while the signal at the end
    // still needs its source.
    const TrackSource source = (*it)->trackSource;
    if (m_room.m_publisher)
        m_room.m_publisher->removeTrack((*it)->localTrackId);
    m_publications.erase(it);
    // The server sees the track's media line go inactive in the next offer.
    m_room.negotiatePublisher();
    emit m_room.localTrackUnpublished(source);
}

// Muting locally comes before telling the server, so the sound or picture stops without waiting
// for signalling. Asking for the present state does nothing and sends nothing. There is no
// suspension inside, so `publication` cannot vanish midway.
QCoro::Task<void> RtcLocalParticipant::setMuted(RtcLocalPublication &publication, bool muted)
{
    if (publication.isMuted == muted)
        co_return;
    if (m_room.m_publisher)
        m_room.m_publisher->setTrackMuted(publication.localTrackId, muted);
    publication.isMuted = muted;
    ::livekit::SignalRequest request;
    request.mutable_mute()->set_sid(utf8(publication.trackSid));
    request.mutable_mute()->set_muted(muted);
    m_room.m_signal.send(request);
    co_return;
}

// The first switch-on publishes with the settings last stored. After that the track stays
// published and is only muted or unmuted, so turning the microphone back on needs no new offer.
// Switching off before anything is published does nothing.
QCoro::Task<void> RtcLocalParticipant::setMicrophoneEnabled(bool enabled)
{
    RtcLocalPublication *microphone = find(TrackSource::microphone);
    if (!microphone) {
        if (enabled)
            co_await publishMicrophone(m_audioCapture, m_audioPublish);
        co_return;
    }
    co_await setMuted(*microphone, !enabled);
}

QCoro::Task<void> RtcLocalParticipant::setCameraEnabled(bool enabled, VideoCapture capture)
{
    RtcLocalPublication *camera = find(TrackSource::camera);
    if (!enabled) {
        // Switched off means released: the camera's light goes out.
        if (camera)
            co_await unpublish(camera);
        co_return;
    }
    // A running camera keeps its settings and `capture` is ignored. To change the device it must
    // be unpublished first, as switchActiveDevice() does.
    if (camera)
        co_return;
    if (!capture.deviceId && m_room.m_camera)
        capture.deviceId = m_room.m_camera;
    const QString description = m_room.m_sources.camera(capture);
    co_await publishVideo(TrackSource::camera, description, capture);
}

QCoro::Task<void> RtcLocalParticipant::setScreenShareEnabled(bool enabled, QString sourceId,
                                                             VideoCapture capture,
                                                             ScreenPublish publish)
{
    // One encoding of one codec: our encoder offers neither simulcast nor a backup codec, and
    // the degradation preference is the encoder's own.
    (void)publish;
    // A running share goes in every case, so calling this again with another source id replaces
    // it. It goes before the new source is looked at: with an unusable id the call throws and no
    // share is left.
    if (RtcLocalPublication *screen = find(TrackSource::screenShare))
        co_await unpublish(screen);
    if (!enabled)
        co_return;
    const QString description = m_room.m_sources.screen(sourceId, capture);
    if (description.isEmpty())
        throw std::runtime_error("этот источник нельзя захватить");
    co_await publishVideo(TrackSource::screenShare, description, capture);
}

// Reports the limits last requested and not what the encoder achieves. Tracks that are missing or
// not video are an error, as in setSenderEncodings().
QCoro::Task<QList<SenderEncoding>> RtcLocalParticipant::senderEncodings(TrackSource source)
{
    RtcLocalPublication *publication = find(source);
    if (!publication || publication->trackKind != TrackKind::video)
        throw std::runtime_error("нет такой дорожки");
    SenderEncoding encoding;
    encoding.maxFramerate = publication->capture.fps;
    encoding.maxBitrate = publication->capture.maxBitrate;
    co_return QList<SenderEncoding>{encoding};
}

QCoro::Task<void> RtcLocalParticipant::setSenderEncodings(TrackSource source,
                                                          QList<SenderEncoding> encodings)
{
    RtcLocalPublication *publication = find(source);
    if (!publication || publication->trackKind != TrackKind::video || encodings.isEmpty() ||
        !m_room.m_publisher)
        throw std::runtime_error("нет такой дорожки");
    // There is only one encoding, so further entries in the list are not read.
    const SenderEncoding &wanted = encodings.first();
    VideoCapture &capture = publication->capture;
    // Values left out keep their present setting. The result is stored in the publication, where
    // senderEncodings() and refreshStats() read it.
    capture.fps = wanted.maxFramerate.value_or(capture.fps);
    capture.maxBitrate = wanted.maxBitrate.value_or(capture.maxBitrate);
    gst::VideoEncoding encoding;
    encoding.fps = capture.fps;
    encoding.maxBitrate = capture.maxBitrate;
    // Factors below 1 count as 1, so the picture is not enlarged. The scale applies to the stored
    // capture size, which stays as it was, so repeated calls do not add up. For 1920x1080 a factor
    // of 1.5 gives 1280x720, and 8 gives 240x134, since 135 is rounded down to even.
    const double scale = std::max(wanted.scaleResolutionDownBy.value_or(1.0), 1.0);
    if (capture.width > 0 && capture.height > 0) {
        // Even sizes: the encoder's chroma planes are half the picture.
        encoding.width = int(capture.width / scale) & ~1;
        encoding.height = int(capture.height / scale) & ~1;
    }
    if (!m_room.m_publisher->setVideoEncoding(publication->localTrackId, encoding))
        throw std::runtime_error("кодировщик не принял настройки");
    co_return;
}

// Room -------------------------------------------------------------------------------------------

RtcRoom::RtcRoom(RoomOptions options, MediaSources sources, std::optional<QString> outputDevice,
                 QObject *parent)
    : Room(parent)
    , m_options(std::move(options))
    , m_sources(std::move(sources))
    , m_output(std::move(outputDevice))
    , m_local(std::make_unique<RtcLocalParticipant>(*this))
{
    // Kept apart from the options because switchActiveDevice() changes them later, possibly before
    // any track exists.
    m_input = m_options.audioCapture.deviceId;
    m_camera = m_options.camera.deviceId;
    m_statsTimer.setInterval(2s);
    // The timer is only prepared here; connectTo() starts it once media flows and teardown() stops
    // it.
    connect(&m_statsTimer, &QTimer::timeout, this, [this] { spawn(refreshStats(), "stats"); });
    wireSignal();
}

// Clearing the flag comes first, so a coroutine that resumes from here on sees that the room is
// gone. It holds its own copy of the shared flag, which is why reading it still works after the
// members are destroyed.
RtcRoom::~RtcRoom()
{
    *m_alive = false;
    // Keeps the signal client from calling handlers of a half-destroyed room while it is torn down
    // itself.
    m_signal.disconnect(this);
    m_statsTimer.stop();
    // Not inside one of their own signals here: they can go at once.
    m_publisher.reset();
    m_subscriber.reset();
}

// Null until connectTo() has finished, although the object exists from the start and collects the
// identity and sid during the join.
LocalParticipant *RtcRoom::localParticipant() const
{
    return m_connected ? m_local.get() : nullptr;
}

void RtcRoom::wireSignal()
{
    using livekit::SignalClient;
    connect(&m_signal, &SignalClient::answerReceived, this, &RtcRoom::onAnswer);
    connect(&m_signal, &SignalClient::offerReceived, this,
            [this](const ::livekit::SessionDescription &offer) {
                // Offers are queued and answered strictly one after another. While
                // answerSubscriber() runs, its loop picks up new entries, so a second one is not
                // started.
                m_offers.push_back(offer);
                if (!m_answering)
                    spawn(answerSubscriber(), "answer the server's offer");
            });
    connect(&m_signal, &SignalClient::trickleReceived, this, &RtcRoom::onTrickle);
    connect(&m_signal, &SignalClient::participantsUpdated, this, &RtcRoom::onParticipants);
    connect(&m_signal, &SignalClient::trackPublished, this,
            [this](const ::livekit::TrackPublishedResponse &published) {
                // The reply is stored under its cid before the signal, since addTrack() looks
                // there when progressed() wakes it.
                m_published.insert(text(published.cid()), published.track());
                emit progressed();
            });
    connect(&m_signal, &SignalClient::trackUnpublished, this,
            [this](const ::livekit::TrackUnpublishedResponse &gone) {
                // The server took one of our tracks away.
                if (RtcLocalPublication *publication = m_local->findSid(text(gone.track_sid())))
                    spawn(m_local->unpublish(publication), "unpublish");
            });
    connect(&m_signal, &SignalClient::trackMuteRequested, this,
            [this](const ::livekit::MuteTrackRequest &mute) {
                if (RtcLocalPublication *publication = m_local->findSid(text(mute.sid()))) {
                    // setMuted() does not suspend, so the publication is already in its new state
                    // when the signal goes out.
                    spawn(m_local->setMuted(*publication, mute.muted()), "mute on request");
                    emit mute.muted() ? trackMuted(m_local.get()) : trackUnmuted(m_local.get());
                }
            });
    connect(&m_signal, &SignalClient::leaveRequested, this, &RtcRoom::onLeave);
    connect(&m_signal, &SignalClient::speakersChanged, this, &RtcRoom::onSpeakers);
    connect(&m_signal, &SignalClient::connectionQualityChanged, this, &RtcRoom::onQuality);
    connect(&m_signal, &SignalClient::closed, this, &RtcRoom::onLinkClosed);
}

std::unique_ptr<gst::PeerConnection> RtcRoom::makeConnection(bool subscriber)
{
    gst::PeerConfig config;
    config.iceServers = m_iceServers;
    // The publisher receives nothing to play, so its sound goes to a fakesink. The subscriber gets
    // the same when no speaker source was supplied.
    config.audioSink = subscriber && m_sources.speaker
                           ? m_sources.speaker(m_output)
                           : QStringLiteral("fakesink sync=false async=false");
    // Enough to reorder a loopback or LAN path without adding a noticeable delay.
    config.latencyMs = 60;
    auto pc = std::make_unique<gst::PeerConnection>(config);
    wireConnection(*pc, subscriber ? ::livekit::SUBSCRIBER : ::livekit::PUBLISHER);
    return pc;
}

void RtcRoom::wireConnection(gst::PeerConnection &pc, ::livekit::SignalTarget target)
{
    gst::PeerConnection *raw = &pc;
    connect(raw, &gst::PeerConnection::iceCandidate, this,
            [this, raw, target](int mLineIndex, const QString &candidate) {
                QJsonObject init{{QStringLiteral("candidate"), candidate},
                                 {QStringLiteral("sdpMLineIndex"), mLineIndex}};
                // The mid is sent along when the local description already has one. The index is
                // there in any case, so a missing mid does not stop the candidate.
                if (const QString mid = midAt(raw->localDescription(), mLineIndex); !mid.isEmpty())
                    init.insert(QStringLiteral("sdpMid"), mid);
                ::livekit::SignalRequest request;
                request.mutable_trickle()->set_candidateinit(
                    QJsonDocument(init).toJson(QJsonDocument::Compact).toStdString());
                request.mutable_trickle()->set_target(target);
                m_signal.send(request);
            });
    connect(raw, &gst::PeerConnection::connectionStateChanged, this,
            [this](gst::ConnectionState state) {
                // Wakes the wait in connectTo(), which is looking for the connected state.
                emit progressed();
                // Before the room is connected a failure is not reported from here: connectTo() is
                // still waiting and throws when its time is up.
                if (state == gst::ConnectionState::failed && m_connected && !m_closed) {
                    qCWarning(lcRtc) << "media connection failed";
                    // Deferred: this runs inside the failing connection's own signal.
                    QMetaObject::invokeMethod(
                        this, [this] { finish(DisconnectReason::connectionLost); },
                        Qt::QueuedConnection);
                }
            });
    connect(raw, &gst::PeerConnection::errorOccurred, this,
            [](const QString &message) { qCWarning(lcRtc).noquote() << message; });
    // Only the publisher makes offers. The subscriber answers those of the server, so the handlers
    // for received tracks below are for it alone.
    if (target != ::livekit::SUBSCRIBER) {
        // Our own tracks' sources became known after an offer left without them.
        connect(raw, &gst::PeerConnection::negotiationNeeded, this, [this] {
            if (m_connected)
                negotiatePublisher();
        });
        return;
    }
    connect(raw, &gst::PeerConnection::remoteTrackAdded, this,
            [this](const gst::RemoteTrackInfo &track) {
                qCDebug(lcRtc) << m_local->m_identity << "receives" << track.streamId
                               << track.trackId;
                // A track and the participant data describing it come by separate routes, media
                // and signalling. The roster brings the two together and returns the events that
                // follow from it.
                announce(m_roster.trackArrived(track.id, track.streamId, track.trackId));
            });
    connect(raw, &gst::PeerConnection::remoteTrackRemoved, this,
            [this](const QString &id) { announce(m_roster.trackGone(id)); });
}

QCoro::Task<void> RtcRoom::connectTo(QString url, QString token)
{
    auto alive = m_alive;
    livekit::JoinOptions options;
    options.clientVersion = QCoreApplication::applicationVersion();
    options.adaptiveStream = m_options.adaptiveStream;
    options.os = QSysInfo::productType();
    options.osVersion = QSysInfo::productVersion();
    options.deviceModel = QSysInfo::currentCpuArchitecture();
    const QUrl server(url);
    const ::livekit::JoinResponse join = co_await m_signal.join(server, token, options);
    // The flag has to be tested before m_closed, because m_closed is a member of the room that may
    // be gone.
    if (!*alive)
        co_return;
    if (m_closed)
        throw std::runtime_error("room closed while joining");

    m_local->m_sid = text(join.participant().sid());
    m_local->m_identity = text(join.participant().identity());
    // Our own sid goes to the roster before any participant is applied, and the identity is set
    // before any track is labelled.
    m_roster.setLocalSid(m_local->m_sid);
    m_iceServers.clear();
    for (const ::livekit::ICEServer &entry : join.ice_servers()) {
        gst::IceServer ice;
        for (const std::string &address : entry.urls())
            ice.urls << text(address);
        ice.username = text(entry.username());
        ice.credential = text(entry.credential());
        m_iceServers << ice;
    }
    // The server decides which connection carries the session. If it is the subscriber, the server
    // sends the first offer; if not, we have to send it, further down.
    m_subscriberPrimary = join.subscriber_primary();
    m_publisher = makeConnection(false);
    m_subscriber = makeConnection(true);
    // Both are checked before anything is done with them, so a missing WebRTC installation ends
    // the join with an exception.
    if (!m_publisher->isValid() || !m_subscriber->isValid())
        throw std::runtime_error("WebRTC is not available");
    // The protocol's data channels; the server expects them on our publisher connection.
    m_publisher->createDataChannel(QStringLiteral("_reliable"), true);
    m_publisher->createDataChannel(QStringLiteral("_lossy"), false);
    // Those already in the room are announced through the same path as later updates, so listeners
    // may get trackSubscribed while connectTo() is still running.
    for (const ::livekit::ParticipantInfo &participant : join.other_participants())
        announce(m_roster.apply(participant));
    if (!m_subscriberPrimary)
        negotiatePublisher();

    // Built before the co_await: GCC 12 destroys temporaries inside one twice.
    std::function<bool()> primaryUp = [this] {
        // Looked up anew at every check, because teardown() may have emptied both pointers while
        // the step was waiting.
        const gst::PeerConnection *primary =
            m_subscriberPrimary ? m_subscriber.get() : m_publisher.get();
        return primary && primary->connectionState() == gst::ConnectionState::connected;
    };
    const QString failure = QStringLiteral("media connection did not come up");
    co_await waitFor(std::move(primaryUp), failure);
    if (!*alive)
        co_return;
    // From here on localParticipant() is available, and a lost link, a failed connection or a
    // leave message is handled as the end or interruption of a session instead of a failed join.
    m_connected = true;
    m_statsTimer.start();
}

QCoro::Task<void> RtcRoom::disconnectFrom()
{
    if (m_closed)
        co_return;
    // Set before anything is closed: signals raised by closing find the room closed and do not
    // start a resume or a second finish(). It also limits disconnected() to one emission, shared
    // with finish().
    m_closed = true;
    m_signal.close(::livekit::CLIENT_INITIATED);
    teardown();
    // Steps suspended in waitFor() wake up, see m_closed and throw, so they do not sit out their
    // time limit.
    emit progressed();
    emit disconnected(DisconnectReason::clientInitiated);
}

// The same ending as disconnectFrom(), for causes other than the user, whose reason is passed on.
// A call after the room has closed does nothing.
void RtcRoom::finish(DisconnectReason reason)
{
    if (m_closed)
        return;
    m_closed = true;
    m_signal.close(::livekit::CLIENT_INITIATED);
    teardown();
    emit progressed();
    emit disconnected(reason);
}

void RtcRoom::teardown()
{
    m_statsTimer.stop();
    // Offers not yet answered are dropped, which also ends the loop in answerSubscriber().
    m_offers.clear();
    // May run inside a signal of either connection or of a publication's view: deleted later.
    if (m_publisher)
        m_publisher.release()->deleteLater();
    // release() empties the member at once while the object itself lives on until the event loop
    // deletes it. Steps that test the pointer after a suspension therefore stop using the
    // connection immediately.
    if (m_subscriber)
        m_subscriber.release()->deleteLater();
    m_roster.clear();
}

// Returns when `done` holds and throws in all other cases; `what` is the message when time runs
// out. The condition is tested before the first suspension, so a step that is already complete
// does not wait at all.
QCoro::Task<void> RtcRoom::waitFor(std::function<bool()> done, QString what)
{
    auto alive = m_alive;
    // One deadline for the whole wait. Progress that turns out to concern something else does not
    // extend it.
    const QDeadlineTimer deadline(m_stepTimeout);
    while (!done()) {
        if (m_closed)
            throw std::runtime_error("комната закрыта");
        if (deadline.hasExpired())
            throw std::runtime_error(what.toStdString());
        // Less than a millisecond may be left and read as 0; the wait is then 1 ms, and the next
        // pass finds the deadline expired.
        const std::chrono::milliseconds left(std::max<qint64>(deadline.remainingTime(), 1));
        ProgressWait progress(this, left);
        co_await progress;
        // Must come first after waking: `done` and m_closed in the loop head both reach into the
        // room.
        if (!*alive)
            throw std::runtime_error("комната закрыта");
    }
}

QCoro::Task<::livekit::TrackInfo> RtcRoom::addTrack(::livekit::AddTrackRequest request)
{
    const QString cid = text(request.cid());
    ::livekit::SignalRequest message;
    *message.mutable_add_track() = request;
    // Without a link no reply can come, so this fails at once and does not run into the time
    // limit.
    if (!m_signal.send(message))
        throw std::runtime_error("нет связи с медиасервером");
    // Matching by cid lets several tracks be requested at the same time without taking each
    // other's reply.
    std::function<bool()> accepted = [this, cid] { return m_published.contains(cid); };
    const QString failure = QStringLiteral("сервер не принял дорожку");
    co_await waitFor(std::move(accepted), failure);
    // Removes the reply as it is returned, so the table holds only replies not yet collected.
    co_return m_published.take(cid);
}

// Only one offer may be open at a time. Changes made meanwhile are just noted, and onAnswer()
// starts one more offer for all of them: three tracks added during an open offer lead to a single
// further one.
void RtcRoom::negotiatePublisher()
{
    if (!m_publisher || m_closed)
        return;
    if (m_offerOut) {
        m_offerAgain = true;
        return;
    }
    spawn(offerPublisher(), "publisher offer");
}

QCoro::Task<void> RtcRoom::offerPublisher()
{
    auto alive = m_alive;
    // Both flags are set before the first suspension. A change made while the offer is being
    // created then sets m_offerAgain, and is not lost.
    m_offerOut = true;
    m_offerAgain = false;
    QString sdp;
    try {
        sdp = co_await m_publisher->createOffer();
    } catch (const gst::NegotiationError &) {
        if (!*alive || m_closed)
            co_return; // the room closed meanwhile: nothing to offer for
        // No offer went out, so no answer will clear the flag. Left set, it would block every
        // later negotiation.
        m_offerOut = false;
        throw;
    }
    if (!*alive)
        co_return;
    qCDebug(lcRtc) << m_local->m_identity << "offers";
    ::livekit::SignalRequest request;
    request.mutable_offer()->set_type("offer");
    request.mutable_offer()->set_sdp(sdp.toStdString());
    // The same holds for an offer that could not be sent. After a successful send the flag stays
    // set until onAnswer() clears it.
    if (!m_signal.send(request))
        m_offerOut = false;
}

void RtcRoom::onAnswer(const ::livekit::SessionDescription &answer)
{
    qCDebug(lcRtc) << m_local->m_identity << "answered" << m_offerOut;
    // An answer without an open offer, or after the connection is gone, is ignored.
    if (!m_publisher || !m_offerOut)
        return;
    const QString sdp = text(answer.sdp());
    // The lambda captures nothing and takes the room and the text as parameters. Parameters are
    // copied into the coroutine's frame, whereas captures would die with the temporary lambda at
    // the first suspension.
    spawn(
        [](RtcRoom *room, QString answerSdp) -> QCoro::Task<void> {
            auto alive = room->m_alive;
            std::exception_ptr failure;
            try {
                co_await room->m_publisher->setRemoteDescription(gst::SdpType::answer, answerSdp);
            } catch (...) {
                // The failure is kept until the flags are reset below, so a refused answer does
                // not block later offers. It is rethrown at the end and logged by spawn().
                failure = std::current_exception();
            }
            if (!*alive)
                co_return;
            // Has to be cleared before negotiatePublisher(), which would otherwise take the old
            // offer for an open one and only set m_offerAgain again.
            room->m_offerOut = false;
            if (room->m_offerAgain)
                room->negotiatePublisher();
            emit room->progressed();
            if (failure)
                std::rethrow_exception(failure);
        }(this, sdp),
        "publisher answer");
}

// Works through m_offers in the order of arrival, including those that arrive while it is
// suspended. An offer that cannot be applied or answered is logged and skipped, and the next one
// gets its turn.
QCoro::Task<void> RtcRoom::answerSubscriber()
{
    auto alive = m_alive;
    m_answering = true;
    while (!m_offers.empty() && m_subscriber) {
        // A copy, because pop_front() destroys the entry.
        const ::livekit::SessionDescription offer = m_offers.front();
        m_offers.pop_front();
        const QString sdp = text(offer.sdp());
        qCDebug(lcRtc) << m_local->m_identity << "answers a server offer";
        try {
            co_await m_subscriber->setRemoteDescription(gst::SdpType::offer, sdp);
            if (!*alive)
                co_return;
            // The room may have been closed during the await. Leaving the loop with break still
            // resets m_answering.
            if (!m_subscriber)
                break;
            const QString answer = co_await m_subscriber->createAnswer();
            if (!*alive)
                co_return;
            ::livekit::SignalRequest request;
            request.mutable_answer()->set_type("answer");
            request.mutable_answer()->set_sdp(answer.toStdString());
            m_signal.send(request);
        } catch (const gst::NegotiationError &error) {
            if (!*alive)
                co_return;
            qCWarning(lcRtc) << "server offer refused:" << error.what();
        }
    }
    m_answering = false;
}

void RtcRoom::onTrickle(const ::livekit::TrickleRequest &trickle)
{
    gst::PeerConnection *pc =
        trickle.target() == ::livekit::SUBSCRIBER ? m_subscriber.get() : m_publisher.get();
    if (!pc)
        return;
    // Text that is not valid JSON gives an empty object, and therefore an empty candidate, which
    // ends the handling below.
    const QJsonObject init =
        QJsonDocument::fromJson(QByteArray::fromStdString(trickle.candidateinit())).object();
    const QString candidate = init.value(QStringLiteral("candidate")).toString();
    if (candidate.isEmpty())
        return; // the end of candidates
    // A missing index reads as -1, which leads to the lookup by mid.
    int index = init.value(QStringLiteral("sdpMLineIndex")).toInt(-1);
    if (index < 0) {
        const QString mid = init.value(QStringLiteral("sdpMid")).toString();
        // In both cases this is the side that made the offer: we offer on the publisher, the
        // server on the subscriber.
        const QString description =
            pc == m_publisher.get() ? pc->localDescription() : pc->remoteDescription();
        index = indexOfMid(description, mid);
    }
    if (index < 0) {
        qCWarning(lcRtc) << "candidate without a media line dropped";
        return;
    }
    pc->addIceCandidate(index, candidate);
}

void RtcRoom::onParticipants(const ::livekit::ParticipantUpdate &update)
{
    for (const ::livekit::ParticipantInfo &participant : update.participants())
        announce(m_roster.apply(participant));
}

// Turns what the roster found into the room's signals, in the roster's order. An empty list ends
// at once, without queueing a release.
void RtcRoom::announce(const std::vector<RosterEvent> &events)
{
    if (events.empty())
        return;
    for (const RosterEvent &event : events) {
        switch (event.kind) {
        case RosterEvent::subscribed:
            emit trackSubscribed(event.participant, event.publication);
            break;
        case RosterEvent::unsubscribed:
            emit trackUnsubscribed(event.participant);
            break;
        case RosterEvent::muted:
            emit trackMuted(event.participant);
            break;
        case RosterEvent::unmuted:
            emit trackUnmuted(event.participant);
            break;
        case RosterEvent::disconnected:
            // Someone who leaves while speaking is taken off the speaker list first, so listeners
            // do not see a departed name there when participantDisconnected() arrives.
            if (m_speakers.removeAll(event.participant->identity()) > 0)
                emit activeSpeakersChanged(m_speakers);
            emit participantDisconnected(event.participant);
            break;
        }
    }
    // Whoever left stays readable through this turn of the event loop.
    QPointer<RtcRoom> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->m_roster.releaseDeparted();
        },
        Qt::QueuedConnection);
}

void RtcRoom::onSpeakers(const ::livekit::SpeakersChanged &speakers)
{
    // A change report: speakers not named keep their state.
    QList<std::pair<float, QString>> loudness;
    QHash<QString, float> levels;
    // Current speakers get tiny descending levels that preserve their order: three of them start
    // with about 3e-6, 2e-6 and 1e-6. A speaker named in this report has its entry replaced by the
    // real level, so ordinary levels sort ahead of those merely carried over.
    for (int i = 0; i < m_speakers.size(); ++i)
        levels.insert(m_speakers[i], float(m_speakers.size() - i) * 1e-6f);
    for (const ::livekit::SpeakerInfo &speaker : speakers.speakers()) {
        const QString sid = text(speaker.sid());
        QString identity;
        if (sid == m_local->m_sid)
            identity = m_local->m_identity;
        else if (RtcParticipant *participant = m_roster.participant(sid))
            identity = participant->identity();
        // A sid that is neither ours nor in the roster has no identity to show and is skipped.
        if (identity.isEmpty())
            continue;
        if (speaker.active())
            levels.insert(identity, speaker.level());
        else
            levels.remove(identity);
    }
    for (auto it = levels.cbegin(); it != levels.cend(); ++it)
        loudness.append({it.value(), it.key()});
    std::sort(loudness.begin(), loudness.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList ordered;
    for (const auto &entry : std::as_const(loudness))
        ordered << entry.second;
    // Only the names and their order count. A change in loudness that leaves the order alone
    // raises no signal.
    if (ordered == m_speakers)
        return;
    m_speakers = ordered;
    emit activeSpeakersChanged(m_speakers);
}

void RtcRoom::onQuality(const ::livekit::ConnectionQualityUpdate &update)
{
    for (const ::livekit::ConnectionQualityInfo &info : update.updates()) {
        const QString sid = text(info.participant_sid());
        const ConnectionQuality quality = toQuality(info.quality());
        if (sid == m_local->m_sid) {
            // The server may repeat a value; the signal is raised only for a change.
            if (m_local->m_quality == quality)
                continue;
            m_local->m_quality = quality;
            emit connectionQualityChanged(m_local.get());
        } else if (RtcParticipant *participant = m_roster.participant(sid)) {
            if (participant->connectionQuality() == quality)
                continue;
            participant->setQuality(quality);
            emit connectionQualityChanged(participant);
        }
    }
}

void RtcRoom::onLeave(const ::livekit::LeaveRequest &leave)
{
    // Resuming and rejoining both start from the link closing; only a plain leave ends here.
    if (leave.action() == ::livekit::LeaveRequest::DISCONNECT && m_connected)
        finish(toReason(leave.reason()));
}

void RtcRoom::onLinkClosed(bool requested)
{
    // A close we asked for needs no action, and before the room is connected there is no session
    // to resume.
    if (requested || m_closed || !m_connected)
        return;
    spawn(resume(), "resume");
}

// Restores only the signalling link; both media connections are left in place. Each delay in
// m_resumeDelays stands for one attempt, made after waiting that long, and when they are used up
// the room finishes with connectionLost.
QCoro::Task<void> RtcRoom::resume()
{
    // The link may close again during an attempt, which calls this once more. The loop already
    // running carries on alone.
    if (m_resuming)
        co_return;
    auto alive = m_alive;
    m_resuming = true;
    emit reconnecting();
    for (const std::chrono::milliseconds delay : std::as_const(m_resumeDelays)) {
        co_await QCoro::sleepFor(delay);
        // The room may have been closed during the pause. An attempt would then reopen a link
        // nobody wants.
        if (!*alive || m_closed)
            co_return;
        try {
            co_await m_signal.resume(m_local->m_sid);
            if (!*alive)
                co_return;
            m_resuming = false;
            qCInfo(lcRtc) << "signalling resumed";
            emit reconnected();
            co_return;
        } catch (const livekit::SignalError &error) {
            if (!*alive)
                co_return;
            qCWarning(lcRtc).noquote() << "resume failed:" << error.message();
            // The server knows us no more: trying again cannot help.
            if (error.reason() == ::livekit::PARTICIPANT_REMOVED ||
                error.reason() == ::livekit::ROOM_DELETED ||
                error.reason() == ::livekit::DUPLICATE_IDENTITY)
                break;
        }
    }
    if (!*alive)
        co_return;
    // Reached after the last delay, or after a refusal that ended the loop early.
    m_resuming = false;
    finish(DisconnectReason::connectionLost);
}

QCoro::Task<void> RtcRoom::refreshStats()
{
    if (!m_publisher || !m_subscriber)
        co_return;
    auto alive = m_alive;
    const QList<gst::RtpStats> sent = co_await m_publisher->stats();
    // Closing the room during the first await empties m_subscriber, so it is tested again before
    // use.
    if (!*alive || !m_subscriber)
        co_return;
    const QList<gst::RtpStats> received = co_await m_subscriber->stats();
    if (!*alive)
        co_return;
    for (const auto &publication : m_local->m_publications) {
        if (publication->trackKind != TrackKind::video)
            continue;
        // Size and frame rate are the requested ones. Only the byte count is measured, taken from
        // the outbound stream with the same local track id.
        VideoStats stats;
        stats.width = publication->capture.width;
        stats.height = publication->capture.height;
        stats.fps = publication->capture.fps;
        stats.codec = QStringLiteral("video/VP8");
        stats.encoder = QStringLiteral("libvpx");
        for (const gst::RtpStats &stream : sent) {
            if (stream.outbound && stream.localTrackId == publication->localTrackId)
                stats.bytes = stream.bytes;
        }
        publication->statistics = {stats};
    }
    for (const auto &participant : m_roster.all()) {
        for (const auto &publication : participant->owned()) {
            // A publication whose track has not arrived has no decoder to report on.
            if (publication->kind() != TrackKind::video || !publication->hasTrack())
                continue;
            VideoStats stats;
            if (const auto track = m_subscriber->remoteTrack(publication->remoteTrackId()))
                stats.codec = QStringLiteral("video/") + track->codec;
            publication->setStats({stats});
        }
    }
    // Our own link's quality, from loss on what we receive and the signalling round trip, until
    // the server reports one.
    qint64 packets = 0;
    qint64 lost = 0;
    for (const gst::RtpStats &stream : received) {
        if (!stream.outbound) {
            packets += stream.packets;
            lost += stream.packetsLost;
        }
    }
    // The counters run from the start of the connection, so the difference to the last poll shows
    // the loss of that interval. From 1000 to 1970 packets and 10 to 40 lost, 970 arrived and 30
    // did not: 30 / 1000 = 0.03, which is `good` as long as the round trip is at most 600 ms.
    const qint64 newPackets = packets - m_lastPackets;
    const qint64 newLost = lost - m_lastLost;
    m_lastPackets = packets;
    m_lastLost = lost;
    // With no traffic since the last poll there is nothing to divide by, and the loss counts as 0.
    const double loss =
        newPackets + newLost > 0 ? double(newLost) / double(newPackets + newLost) : 0.0;
    // An unknown round trip counts as 0, so the quality then rests on the loss alone.
    const auto rtt = m_signal.rtt().value_or(std::chrono::milliseconds(0));
    const ConnectionQuality quality = loss > 0.08 || rtt > 600ms   ? ConnectionQuality::poor
                                      : loss > 0.02 || rtt > 250ms ? ConnectionQuality::good
                                                                   : ConnectionQuality::excellent;
    if (quality != m_local->m_quality) {
        m_local->m_quality = quality;
        emit connectionQualityChanged(m_local.get());
    }
}

QCoro::Task<void> RtcRoom::switchActiveDevice(DeviceKind kind, QString deviceId)
{
    switch (kind) {
    case DeviceKind::audioOutput:
        // Received tracks that start from now on play there.
        m_output = deviceId;
        // m_output is stored even without a subscriber; makeConnection() uses it later. The next
        // publishMicrophone() also takes its echo reference from it.
        if (m_subscriber && m_sources.speaker)
            m_subscriber->setAudioSink(m_sources.speaker(m_output));
        co_return;
    case DeviceKind::audioInput: {
        // Remembered even when no microphone is live; publishMicrophone() uses it for settings
        // that name no device.
        m_input = deviceId;
        RtcLocalPublication *microphone = m_local->find(TrackSource::microphone);
        if (!microphone)
            co_return;
        // Read before unpublish() destroys the publication. The new track starts unmuted, so a
        // muted microphone has to be muted again at the end.
        const bool muted = microphone->isMuted;
        co_await m_local->unpublish(microphone);
        AudioCapture capture = m_local->m_audioCapture;
        capture.deviceId = deviceId;
        co_await m_local->publishMicrophone(capture, m_local->m_audioPublish);
        if (muted)
            co_await m_local->setMicrophoneEnabled(false);
        co_return;
    }
    case DeviceKind::videoInput: {
        m_camera = deviceId;
        RtcLocalPublication *camera = m_local->find(TrackSource::camera);
        if (!camera)
            co_return;
        // Copied before unpublish() destroys the original. It carries over the size, frame rate
        // and bitrate, including changes made by setSenderEncodings().
        VideoCapture capture = camera->capture;
        capture.deviceId = deviceId;
        co_await m_local->unpublish(camera);
        co_await m_local->setCameraEnabled(true, capture);
        co_return;
    }
    }
}

// Tells the server whether to send this track and in which quality. Both values are read from the
// publication, so they must be changed there first.
void RtcRoom::sendTrackSettings(const RtcPublication &publication)
{
    ::livekit::SignalRequest request;
    ::livekit::UpdateTrackSettings *settings = request.mutable_track_setting();
    settings->add_track_sids(utf8(publication.sid()));
    settings->set_disabled(!publication.enabled());
    settings->set_quality(toWire(publication.quality()));
    m_signal.send(request);
}

void RtcRoom::applyVolume(const RtcPublication &publication)
{
    // A track that has not arrived has no volume to set, and only audio has one.
    if (!m_subscriber || publication.kind() != TrackKind::audio || !publication.hasTrack())
        return;
    // A disabled track is silenced here at once; the server stops sending it shortly after.
    m_subscriber->setTrackVolume(publication.remoteTrackId(),
                                 publication.enabled() ? publication.volume() : 0.0);
}

// After the room is closed m_subscriber is null, and the returned track simply ignores attach()
// and detach().
VideoTrackPtr RtcRoom::videoFor(const QString &remoteTrackId)
{
    return std::make_shared<ConnectionVideo>(m_subscriber.get(), remoteTrackId);
}

} // namespace orvell::media::rtc
