/*
 * Runs one voice call at a time and keeps the media room, the realtime service and the user's
 * mute, deafen, push-to-talk, camera and screen-share state in step. join() connects a room and
 * subscribe() routes its signals back here; leave(), onDisconnected() and a failed join all end in
 * cleanup(), which returns the call to idle. A coroutine may resume after the controller was
 * destroyed or the call replaced, so a QPointer, and in places the m_generation counter, is
 * checked after a co_await. What video is received is decided in syncRemoteVideo(), which has to
 * run again whenever something it reads has changed.
 */
#include "voice/voice_controller.h"

#include "desktop/desktop.h"
#include "detach.h"
#include "files/media_cache.h"
#include "prefs/prefs.h"
#include "state/app_state.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTextStream>
#include <algorithm>

Q_LOGGING_CATEGORY(lcVoice, "orvell.voice")

namespace orvell {

using media::Publication;
using media::TrackKind;
using media::TrackSource;
using media::VideoQuality;

// User 7 gives "7:cam" or "7:screen". syncRemoteVideo() builds the same text from the
// participant's identity to look up m_tileQualities, so both must change together.
QString VoiceTile::key() const
{
    return QString::number(userId) +
           (isScreen ? QStringLiteral(":screen") : QStringLiteral(":cam"));
}

// The whole identity has to be a decimal number; an empty or mixed one gives nothing, and its
// owner gets no tile, no speaking mark and no stored volume.
std::optional<qint64> VoiceController::userIdOf(const QString &identity)
{
    bool ok = false;
    const qint64 id = identity.toLongLong(&ok);
    return ok ? std::optional(id) : std::nullopt;
}

VoiceController::VoiceController(VoiceLinks links, VoiceDeps deps, QObject *parent)
    : QObject(parent)
    , m_state(links.state)
    , m_prefs(links.prefs)
    , m_api(links.api)
    , m_realtime(links.realtime)
    , m_desktop(links.desktop)
    , m_deps(std::move(deps))
{
    m_pttTimer.setInterval(m_deps.pttPoll);
    connect(&m_pttTimer, &QTimer::timeout, this, &VoiceController::pollPtt);
    // The microphone closes one release interval after the key was seen up, not at once; pollPtt()
    // stops this timer if the key goes down again in time.
    m_pttReleaseTimer.setSingleShot(true);
    m_pttReleaseTimer.setInterval(m_deps.pttRelease);
    connect(&m_pttReleaseTimer, &QTimer::timeout, this, [this] {
        m_pttActive = false;
        detach(applyMic(), "push-to-talk");
        notify();
    });

    // The hooks are kept by the application state, not by this object, so they go through a
    // guarded pointer instead of a bare one.
    QPointer<VoiceController> self(this);
    m_state.setVoiceHooks(
        [self] {
            if (self)
                self->announce();
        },
        [self](const QJsonObject &event) {
            if (self)
                self->onVoiceEvent(event);
        });

    // A value given in the dependencies wins over the environment variable, even when it turns
    // autojoin off. The connection is kept so that maybeAutojoin() can cut it after its one join.
    if (m_deps.autojoin.value_or(qEnvironmentVariable("ORVELL_AUTOJOIN")) == QLatin1String("1")) {
        m_autojoinConnection =
            connect(&m_state, &AppState::changed, this, &VoiceController::maybeAutojoin);
    }
    const QString statsPath = m_deps.statsLog.value_or(qEnvironmentVariable("ORVELL_STATS_LOG"));
    if (!statsPath.isEmpty()) {
        m_statsFile = std::make_unique<QFile>(statsPath);
        if (m_statsFile->open(QIODevice::Append | QIODevice::Text)) {
            m_statsTimer.setInterval(1000);
            connect(&m_statsTimer, &QTimer::timeout, this, &VoiceController::writeStats);
            m_statsTimer.start();
        } else {
            qCWarning(lcVoice).noquote() << "statistics log not opened:" << statsPath;
            // Without a file the timer is not started, and writeStats() would return at once.
            m_statsFile.reset();
        }
    }
}

VoiceController::~VoiceController()
{
    // The hooks go first, so that the state no longer calls into an object being destroyed.
    m_state.setVoiceHooks({}, {});
    ++m_generation;
    if (m_room) {
        // Cutting the signals keeps the room from calling back here, and deleteLater() leaves its
        // destruction to the event loop in case one of its own signals is still being handled.
        m_room->disconnect(this);
        m_room.release()->deleteLater();
    }
}

qint64 VoiceController::myId() const
{
    return m_state.me() ? m_state.me()->id : 0;
}

// Options ---------------------------------------------------------------------------------------

media::AudioCapture VoiceController::audioCapture() const
{
    const Prefs &prefs = m_prefs;
    media::AudioCapture capture;
    capture.deviceId = prefs.audioInputId();
    // Music mode overrides the separate switches: with it on, noise suppression, echo cancellation
    // and gain control are all off whatever the preferences say, because such processing is made
    // for speech and damages music.
    const bool music = prefs.musicMode();
    capture.noiseSuppression = !music && prefs.noiseSuppression();
    capture.echoCancellation = !music && prefs.echoCancellation();
    capture.autoGainControl = !music && prefs.autoGainControl();
    capture.highPassFilter = !music;
    capture.typingNoiseDetection = !music;
    return capture;
}

media::AudioPublish VoiceController::audioPublish() const
{
    media::AudioPublish publish;
    const bool music = m_prefs.musicMode();
    // Music gets twice the bitrate of speech and no discontinuous transmission, which would thin
    // out the stream in quiet passages.
    publish.maxBitrate = music ? 128'000 : 64'000;
    publish.dtx = !music;
    publish.red = true;
    publish.preConnectBuffer = false;
    return publish;
}

media::RoomOptions VoiceController::roomOptions() const
{
    media::RoomOptions options;
    options.camera = media::VideoCapture{1280, 720, 30, 1'700'000, m_prefs.videoInputId()};
    // A default for the room; startScreenShare() passes its own track and publish settings, worked
    // out from the chosen preset.
    options.screen = media::VideoCapture{1920, 1080, 15, 2'500'000, std::nullopt, false};
    options.audioCapture = audioCapture();
    options.audioPublish = audioPublish();
    options.videoPublish.codec = m_prefs.videoCodec();
    options.videoPublish.simulcast = true;
    options.videoPublish.backupCodec = QStringLiteral("vp8");
    options.videoPublish.backupSimulcast = true;
    options.adaptiveStream = false;
    options.dynacast = true;
    return options;
}

// Join and leave --------------------------------------------------------------------------------

QCoro::Task<void> VoiceController::join(Channel channel)
{
    // Joining the channel that is already connected or connecting just brings its stage up.
    // Starting over would drop a working call.
    if (m_channel && m_channel->id == channel.id && m_phase != VoicePhase::idle) {
        showStage(true);
        notify();
        co_return;
    }
    QPointer<VoiceController> self(this);
    if (m_channel) {
        co_await leave();
        if (!self)
            co_return;
    }
    // Taken after leave(), which raises the counter itself; a number taken before it would be
    // stale at once. A later join() or leave() raises it again, and current() then turns false for
    // this attempt.
    const quint64 generation = ++m_generation;
    const auto current = [&] { return self && m_generation == generation; };
    m_channel = channel;
    m_phase = VoicePhase::connecting;
    // A direct conversation starts with the stage hidden; syncRemoteVideo() wants its video all
    // the same.
    m_stageVisible = !channel.isDM();
    notify();

    try {
        const VoiceToken token = co_await m_api.voiceToken(channel.id);
        if (!current())
            co_return;
        std::unique_ptr<media::Room> room = m_deps.engine->createRoom(roomOptions());
        media::Room *raw = room.get();
        // C++ does not allow co_await inside a catch block, so the exception is kept here and the
        // disconnect is awaited after the block has ended.
        std::exception_ptr connectFailure;
        try {
            co_await raw->connectTo(token.url, token.token);
        } catch (...) {
            connectFailure = std::current_exception();
        }
        // Also taken when the connection succeeded but the user has left or joined elsewhere
        // meanwhile. m_room has not been set yet, so neither leave() nor cleanup() could have
        // closed this room.
        if (connectFailure || !current()) {
            // Whatever half-open connection the attempt left goes with it.
            try {
                co_await raw->disconnectFrom();
            } catch (const std::exception &error) {
                qCDebug(lcVoice) << "disconnect after a failed join:" << error.what();
            }
            room.release()->deleteLater();
            // Goes on to the outer handlers, which stay silent if this attempt is no longer the
            // current one.
            if (connectFailure)
                std::rethrow_exception(connectFailure);
            co_return;
        }
        // From here on the room belongs to the controller, and cleanup() closes it if a later step
        // fails. The phase is still connecting, which keeps announce() quiet until the end of the
        // join.
        m_room = std::move(room);
        subscribe(*m_room, generation);

        co_await applyOutputDevice();
        if (!current())
            co_return;
        // A missing or refused microphone does not end the join: the user gets a notice and can
        // still listen.
        try {
            co_await publishMicrophone();
        } catch (const std::exception &error) {
            if (!current())
                co_return;
            m_state.notice(QStringLiteral("Не удалось включить микрофон: ") +
                           QString::fromUtf8(error.what()));
        }
        if (!current())
            co_return;
        // Has to come before announce(), which sends nothing while the phase is connecting.
        m_phase = VoicePhase::connected;
        m_desktop.play(Sound::join);
        announce();
        startPtt();
        // Tracks may have arrived while the room was connecting, before subscribe() was listening,
        // so they are gone through once here.
        syncRemoteVideo();
        notify();
    } catch (const ApiException &error) {
        if (!current())
            co_return;
        // Closes the room too if the failure came after it was stored.
        cleanup();
        m_state.notice(error.message());
        notify();
    } catch (const std::exception &error) {
        if (!current())
            co_return;
        cleanup();
        m_state.notice(QStringLiteral("Не удалось подключиться к голосовому каналу"));
        qCDebug(lcVoice).noquote() << "voice connect failed: " << error.what();
        notify();
    }
}

QCoro::Task<void> VoiceController::leave()
{
    // Makes a join still in progress stale: it drops its own room when it resumes.
    ++m_generation;
    // Moved out before cleanup(), which would otherwise close the room in the background, while
    // this coroutine wants to wait for the disconnect itself.
    std::unique_ptr<media::Room> room = std::move(m_room);
    // The phase is read before cleanup() resets it. Giving up on a join that never finished makes
    // no sound.
    if (m_phase == VoicePhase::connected)
        m_desktop.play(Sound::leave);
    cleanup();
    // Sent before the disconnect is awaited, so the service hears of the departure even if closing
    // the room is slow or fails.
    m_realtime.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("voice_leave")}});
    notify();
    if (!room)
        co_return;
    // Stops the disconnect from coming back through onDisconnected(). After this, the code works
    // on the local room and no longer on members, so it needs no check that the controller still
    // exists.
    room->disconnect(this);
    try {
        co_await room->disconnectFrom();
    } catch (const std::exception &error) {
        qCDebug(lcVoice) << "disconnect failed:" << error.what();
    }
    room.release()->deleteLater();
}

// Leaves m_muted and m_deafened alone, so they carry over to the next call. It does not call
// notify(); each caller does that once its own work is done.
void VoiceController::cleanup()
{
    if (m_room) {
        m_room->disconnect(this);
        // Reset while a room is still open (a failed step after connecting): close it too.
        media::Room *room = m_room.release();
        // The room is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, while captures would die with this temporary lambda at the first suspension.
        detach(
            [](media::Room *doomed) -> QCoro::Task<void> {
                QPointer<media::Room> guard(doomed);
                co_await doomed->disconnectFrom();
                if (guard)
                    guard->deleteLater();
            }(room),
            "voice room release");
    }
    m_channel.reset();
    m_speaking.clear();
    m_cameraOn = false;
    m_screenSharing = false;
    m_stageVisible = false;
    m_pttActive = false;
    m_tileQualities.clear();
    stopPtt();
    m_phase = VoicePhase::idle;
}

void VoiceController::subscribe(media::Room &room, quint64 generation)
{
    using media::Room;
    // The list replaces the former one as a whole; whoever is missing from it has stopped
    // speaking.
    connect(&room, &Room::activeSpeakersChanged, this, [this](const QStringList &identities) {
        m_speaking.clear();
        for (const QString &identity : identities) {
            if (const auto id = userIdOf(identity))
                m_speaking.insert(*id);
        }
        notify();
    });
    connect(&room, &Room::trackSubscribed, this, &VoiceController::onTrackSubscribed);
    // Keeps the flags right when a track ends by some way other than toggleCamera() or
    // stopScreenShare().
    connect(&room, &Room::localTrackUnpublished, this, [this](TrackSource source) {
        if (source == TrackSource::screenShare)
            m_screenSharing = false;
        else if (source == TrackSource::camera)
            m_cameraOn = false;
        notify();
    });
    // A braced list needs elements of one type, so the signals named here must share a signature.
    // Their arguments are dropped, as the handler merely asks for a redraw.
    for (auto signal : {&Room::trackUnsubscribed, &Room::trackMuted, &Room::trackUnmuted,
                        &Room::connectionQualityChanged, &Room::participantDisconnected})
        connect(&room, signal, this, [this] { notify(); });
    connect(&room, &Room::localTrackPublished, this, [this] { notify(); });
    // The channel, the tiles and the flags stay. With the phase no longer connected, the sounds
    // for others coming and going pause until the room is back.
    connect(&room, &Room::reconnecting, this, [this] {
        m_phase = VoicePhase::reconnecting;
        notify();
    });
    connect(&room, &Room::reconnected, this, [this] {
        m_phase = VoicePhase::connected;
        notify();
    });
    // The number is captured by value, so the handler can tell the call it was made for from the
    // one running now.
    connect(&room, &Room::disconnected, this, [this, generation](media::DisconnectReason reason) {
        onDisconnected(generation, reason);
    });
}

void VoiceController::onDisconnected(quint64 generation, media::DisconnectReason reason)
{
    // A late signal from a call that has been left or replaced must not tear down the present one.
    if (generation != m_generation)
        return;
    // The room object is the sender: it is released later, not here.
    if (m_room) {
        m_room->disconnect(this);
        m_room.release()->deleteLater();
    }
    // Finds m_room empty by now, so it resets the state without trying to disconnect a second
    // time.
    cleanup();
    m_realtime.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("voice_leave")}});
    // A disconnect that this side asked for needs no explanation; for any other reason the user is
    // told.
    if (reason != media::DisconnectReason::clientInitiated)
        m_state.notice(QStringLiteral("Соединение с голосовым каналом потеряно"));
    notify();
}

void VoiceController::onTrackSubscribed(media::Participant *participant,
                                        media::Publication *publication)
{
    if (publication->kind() == TrackKind::video) {
        syncRemoteVideo();
    } else {
        // setRemoteAudioEnabled() reached just the tracks present when the user deafened; one that
        // arrives later has to be silenced here.
        if (m_deafened)
            publication->setEnabled(false);
        if (const auto id = userIdOf(participant->identity())) {
            const double volume = userVolume(*id);
            // A volume of 1.0 is taken as the track's normal level and is not set. A failure to
            // set another one is logged and the track plays on.
            if (volume != 1.0) {
                try {
                    publication->setVolume(volume);
                } catch (const std::exception &error) {
                    qCDebug(lcVoice).noquote() << "setVolume: " << error.what();
                }
            }
        }
    }
    notify();
}

// Realtime messages -----------------------------------------------------------------------------

void VoiceController::announce()
{
    // Also called by the application state through its hook, at times when there may be no call.
    // During a join it stays quiet, since join() announces once it is done.
    if (!m_channel || m_phase == VoicePhase::connecting)
        return;
    // Being deafened counts as muted for the others: with m_muted false and m_deafened true, both
    // fields are sent as true. m_muted itself is not changed, so the earlier choice is not lost.
    m_realtime.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("voice_join")},
                                {QStringLiteral("channelId"), m_channel->id},
                                {QStringLiteral("muted"), m_muted || m_deafened},
                                {QStringLiteral("deafened"), m_deafened}});
}

void VoiceController::sendUpdate()
{
    if (!m_channel)
        return;
    m_realtime.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("voice_update")},
                                {QStringLiteral("muted"), m_muted || m_deafened},
                                {QStringLiteral("deafened"), m_deafened}});
}

// Microphone, mute and deafen -------------------------------------------------------------------

bool VoiceController::micWanted() const
{
    // Mute and deafen win over a held key. With push-to-talk off, or on a system where keys cannot
    // be read, the microphone is open whenever neither is set.
    return !m_muted && !m_deafened && (!pttEnabled() || m_pttActive);
}

QCoro::Task<void> VoiceController::applyMic()
{
    // Without a room there is nothing to switch; publishMicrophone() applies the same rule at the
    // next join.
    media::LocalParticipant *local = localParticipant();
    if (!local)
        co_return;
    QPointer<VoiceController> self(this);
    try {
        co_await local->setMicrophoneEnabled(micWanted());
    } catch (const std::exception &error) {
        if (self)
            m_state.notice(QStringLiteral("Ошибка микрофона: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> VoiceController::publishMicrophone()
{
    media::LocalParticipant *local = localParticipant();
    if (!local)
        co_return;
    // The publish call is told nothing about mute, so that is applied afterwards. The room is
    // compared because the call may have been replaced during the wait, and local would then
    // belong to the old room.
    QPointer<media::Room> room(m_room.get());
    co_await local->publishMicrophone(audioCapture(), audioPublish());
    if (room && room == m_room.get() && !micWanted())
        co_await local->setMicrophoneEnabled(false);
}

void VoiceController::setRemoteAudioEnabled(bool enabled)
{
    if (!m_room)
        return;
    for (media::Participant *participant : m_room->remoteParticipants()) {
        for (Publication *publication : participant->publications()) {
            if (publication->kind() == TrackKind::audio)
                publication->setEnabled(enabled);
        }
    }
}

QCoro::Task<void> VoiceController::toggleMute()
{
    // Pressing mute while deafened lifts both at once, so one press brings back hearing and
    // speaking. Unlike toggleDeafen(), it ignores whether the user was muted before.
    if (m_deafened) {
        m_deafened = false;
        m_muted = false;
        setRemoteAudioEnabled(true);
    } else {
        m_muted = !m_muted;
    }
    m_desktop.play(m_muted ? Sound::mute : Sound::unmute);
    QPointer<VoiceController> self(this);
    co_await applyMic();
    if (!self)
        co_return;
    // Reached even when the microphone call failed, because applyMic() handles its own errors: the
    // others are told what the user chose.
    sendUpdate();
    notify();
}

QCoro::Task<void> VoiceController::toggleDeafen()
{
    if (m_deafened) {
        m_deafened = false;
        // Someone who was muted before deafening is muted again afterwards, and someone who was
        // not can speak at once.
        m_muted = m_mutedBeforeDeafen;
        m_desktop.play(Sound::undeafen);
    } else {
        m_mutedBeforeDeafen = m_muted;
        m_deafened = true;
        m_desktop.play(Sound::deafen);
    }
    // Covers the tracks present now; onTrackSubscribed() handles those that come later while
    // deafened.
    setRemoteAudioEnabled(!m_deafened);
    QPointer<VoiceController> self(this);
    co_await applyMic();
    if (!self)
        co_return;
    sendUpdate();
    notify();
}

// Push-to-talk ----------------------------------------------------------------------------------

bool VoiceController::pttEnabled() const
{
    return m_prefs.pttEnabled() && m_deps.keysSupported && m_deps.keysSupported();
}

void VoiceController::startPtt()
{
    // pollPtt() calls keyDown without testing it, so the timer must not start when there is none.
    if (!pttEnabled() || m_pttTimer.isActive() || !m_deps.keyDown)
        return;
    // The key is read once per start. A changed setting takes effect through refreshPtt(), which
    // stops and starts the polling.
    m_pttKey = m_prefs.pttKey();
    m_pttTimer.start();
}

// Leaves m_pttActive as it is; cleanup() and refreshPtt() clear it themselves.
void VoiceController::stopPtt()
{
    m_pttTimer.stop();
    m_pttReleaseTimer.stop();
}

void VoiceController::pollPtt()
{
    if (m_deps.keyDown(m_pttKey)) {
        // Pressing again within the release delay cancels the pending close, so the microphone
        // stays open without a gap.
        m_pttReleaseTimer.stop();
        if (!m_pttActive) {
            m_pttActive = true;
            detach(applyMic(), "push-to-talk");
            notify();
        }
    } else if (m_pttActive && !m_pttReleaseTimer.isActive()) {
        // Started once when the key goes up. Starting it again at each poll would keep pushing the
        // close further away while the key is up.
        m_pttReleaseTimer.start();
    }
}

void VoiceController::refreshPtt()
{
    stopPtt();
    // A key held under the old settings no longer counts. applyMic() then sets the microphone by
    // the new ones: with push-to-talk just switched off, an unmuted user is heard at once.
    m_pttActive = false;
    if (m_channel) {
        startPtt();
        detach(applyMic(), "push-to-talk");
    }
    notify();
}

// Camera ----------------------------------------------------------------------------------------

QCoro::Task<void> VoiceController::toggleCamera()
{
    media::LocalParticipant *local = localParticipant();
    if (!local)
        co_return;
    QPointer<VoiceController> self(this);
    // The same format as in roomOptions(), but the device is read afresh, so a camera chosen
    // during the call is used the next time it is turned on.
    const media::VideoCapture capture{1280, 720, 30, 1'700'000, m_prefs.videoInputId()};
    try {
        co_await local->setCameraEnabled(!m_cameraOn, capture);
        if (!self)
            co_return;
        m_cameraOn = !m_cameraOn;
        // Turning the camera on opens the stage, and a visible stage also makes the others' video
        // wanted.
        if (m_cameraOn && !m_stageVisible) {
            m_stageVisible = true;
            syncRemoteVideo();
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_state.notice(QStringLiteral("Не удалось включить камеру: ") +
                       QString::fromUtf8(error.what()));
    }
    notify();
}

QList<DisplayInfo> VoiceController::displays() const
{
    return m_deps.displays ? m_deps.displays() : systemDisplays();
}

bool VoiceController::supports120Fps() const
{
    return orvell::supports120Fps(displays());
}

ShareQuality VoiceController::storedShareQuality() const
{
    // A stored 120 fps preset falls back to the everyday one while no fast display is connected.
    // The preference itself is not rewritten, so it applies again once such a display returns.
    return ShareQuality::byName(m_prefs.shareQuality(), supports120Fps());
}

media::DesktopCapture *VoiceController::desktopCapture() const
{
    return m_deps.engine ? m_deps.engine->desktopCapture() : nullptr;
}

QCoro::Task<media::VideoTrackPtr> VoiceController::cameraPreview()
{
    if (!m_deps.engine)
        co_return media::VideoTrackPtr();
    media::VideoTrackPtr track = co_await m_deps.engine->cameraPreview(m_prefs.videoInputId());
    co_return track;
}

QCoro::Task<void> VoiceController::startScreenShare(QString sourceId, ShareQuality preset,
                                                    QSize sourceSize)
{
    media::LocalParticipant *local = localParticipant();
    if (!local)
        co_return;
    // Displays can be unplugged after the picker was filled, so this is tested again here, and
    // before the preset is stored: a refused choice is not remembered.
    if (preset.needsFastDisplay && !supports120Fps()) {
        m_state.notice(QStringLiteral(
            "Для демонстрации 120 к/с нужен подключённый экран с частотой от 120 Гц"));
        co_return;
    }
    m_prefs.setShareQuality(preset.name);
    QPointer<VoiceController> self(this);
    const quint64 generation = m_generation;
    // The counter covers leaving and joining elsewhere. The test of m_room covers
    // onDisconnected(), which drops the room without raising the counter.
    const auto gone = [&] { return !self || m_generation != generation || !m_room; };
    // A source without a usable size is planned as if it were the largest display, which is at
    // least 1080 lines high.
    const SharePlan plan = sharePlan(
        sourceSize.isValid() && !sourceSize.isEmpty() ? sourceSize : largestDisplay(displays()),
        preset, m_prefs.videoCodec());
    try {
        // Choosing another source or preset during a share ends the running one first and then
        // starts afresh.
        if (m_screenSharing) {
            co_await local->setScreenShareEnabled(false, QString(), {}, {});
            if (gone())
                co_return;
            // The old share is gone whatever happens next.
            m_screenSharing = false;
        }
        co_await local->setScreenShareEnabled(true, sourceId, plan.track, plan.publish);
        if (gone())
            co_return;
    } catch (const std::exception &error) {
        if (gone())
            co_return;
        m_state.notice(QStringLiteral("Не удалось начать демонстрацию: ") +
                       QString::fromUtf8(error.what()));
        notify();
        co_return;
    }
    // Encodings can be read once the share is published. They have a try block of their own
    // because the share is already running: if pinning fails, it goes on with the settings it was
    // published with.
    try {
        QList<media::SenderEncoding> encodings =
            co_await local->senderEncodings(TrackSource::screenShare);
        if (gone())
            co_return;
        if (pinFullQuality(encodings, plan, preset))
            co_await local->setSenderEncodings(TrackSource::screenShare, encodings);
    } catch (const std::exception &error) {
        qCDebug(lcVoice).noquote() << "configure screen share sender: " << error.what();
    }
    // The call may have ended during the pinning step, including when that step threw, so this is
    // tested once more before the share is marked as on.
    if (gone())
        co_return;
    m_screenSharing = true;
    if (!m_stageVisible) {
        m_stageVisible = true;
        syncRemoteVideo();
    }
    notify();
}

QCoro::Task<void> VoiceController::stopScreenShare()
{
    media::LocalParticipant *local = localParticipant();
    if (!local)
        co_return;
    QPointer<VoiceController> self(this);
    try {
        co_await local->setScreenShareEnabled(false, QString(), {}, {});
    } catch (const std::exception &error) {
        // A failure is logged and the flag is cleared all the same, so the interface does not go
        // on showing a share the user has ended.
        qCDebug(lcVoice).noquote() << "stop screen share: " << error.what();
    }
    if (!self)
        co_return;
    m_screenSharing = false;
    notify();
}

// Remote video and tiles ------------------------------------------------------------------------

void VoiceController::showStage(bool visible)
{
    if (visible == m_stageVisible)
        return;
    m_stageVisible = visible;
    syncRemoteVideo();
    notify();
}

void VoiceController::setAppVisible(bool visible)
{
    if (visible == m_appVisible)
        return;
    m_appVisible = visible;
    syncRemoteVideo();
}

void VoiceController::setTileQualities(const QMap<QString, VideoQuality> &qualities)
{
    // Skips a pass over every remote track when a new layout asks for the same qualities as
    // before.
    if (qualities == m_tileQualities)
        return;
    m_tileQualities = qualities;
    syncRemoteVideo();
}

void VoiceController::syncRemoteVideo()
{
    if (!m_room)
        return;
    const bool conversation = m_channel && m_channel->isDM();
    // A hidden window stops all remote video, even with the stage open. A direct conversation
    // counts as watched without the stage.
    const bool wanted = m_appVisible && (m_stageVisible || conversation);
    const bool dataSaver = m_prefs.videoDataSaver();
    for (media::Participant *participant : m_room->remoteParticipants()) {
        // Someone who is not a user gets no tile, so nothing of theirs is worth receiving.
        const bool known = userIdOf(participant->identity()).has_value();
        for (Publication *publication : participant->publications()) {
            if (publication->kind() != TrackKind::video || !publication->subscribeAllowed() ||
                !publication->hasTrack())
                continue;
            if (!wanted || !known) {
                publication->setEnabled(false);
                continue;
            }
            const bool screen = publication->source() == TrackSource::screenShare;
            // A tile that has not asked for a quality gets high, which is also the case for
            // everyone right after cleanup() has emptied the map.
            VideoQuality quality =
                m_tileQualities.value(participant->identity() + (screen ? QStringLiteral(":screen")
                                                                        : QStringLiteral(":cam")),
                                      VideoQuality::high);
            // Data saver sets a ceiling, not a fixed value: a screen goes from high to medium, a
            // camera from medium to low, and what is lower already stays. This relies on
            // VideoQuality being declared from low to high.
            if (dataSaver)
                quality = std::min(quality, screen ? VideoQuality::medium : VideoQuality::low);
            // Set before enabling, so that a track coming back does not start at the quality it
            // had earlier.
            publication->setVideoQuality(quality);
            publication->setEnabled(true);
        }
    }
}

QList<VoiceTile> VoiceController::tiles() const
{
    QList<VoiceTile> screens;
    QList<VoiceTile> cameras;
    if (!m_room)
        return {};
    QList<media::Participant *> people;
    // The local user comes first among the cameras, followed by the others in the room's order.
    if (media::LocalParticipant *local = m_room->localParticipant())
        people.append(local);
    people += m_room->remoteParticipants();
    for (media::Participant *participant : std::as_const(people)) {
        const auto id = userIdOf(participant->identity());
        if (!id)
            continue;
        const bool isLocal = participant == m_room->localParticipant();
        media::VideoTrackPtr screen;
        media::VideoTrackPtr camera;
        bool hasScreen = false;
        for (Publication *publication : participant->publications()) {
            // A muted video counts as absent: a muted screen gets no tile, and a muted camera
            // leaves its tile without a track.
            if (publication->kind() != TrackKind::video || !publication->hasTrack() ||
                publication->muted())
                continue;
            if (publication->source() == TrackSource::screenShare) {
                screen = publication->videoTrack();
                hasScreen = true;
            } else {
                camera = publication->videoTrack();
            }
        }
        const media::ConnectionQuality quality = participant->connectionQuality();
        if (hasScreen)
            screens.append({*id, isLocal, true, screen, quality});
        // Added for each known person even with the camera off; the track is then null. Two
        // people, one of them sharing, make three tiles: the screen, then both cameras.
        cameras.append({*id, isLocal, false, camera, quality});
    }
    return screens + cameras;
}

bool VoiceController::anyVideo() const
{
    const QList<VoiceTile> list = tiles();
    // Camera tiles exist without video too, so the tracks have to be looked at, not the length of
    // the list.
    return std::any_of(list.begin(), list.end(), [](const VoiceTile &t) { return bool(t.track); });
}

media::ConnectionQuality VoiceController::myQuality() const
{
    media::LocalParticipant *local = localParticipant();
    return local ? local->connectionQuality() : media::ConnectionQuality::unknown;
}

// Volume and devices ----------------------------------------------------------------------------

double VoiceController::userVolume(qint64 userId) const
{
    return m_prefs.userVolume(userId);
}

void VoiceController::setUserVolume(qint64 userId, double volume)
{
    // Stored even outside a call; onTrackSubscribed() applies it when the person's audio arrives.
    m_prefs.setUserVolume(userId, volume);
    if (m_room) {
        const QString identity = QString::number(userId);
        for (media::Participant *participant : m_room->remoteParticipants()) {
            if (participant->identity() != identity)
                continue;
            // A person can have several audio tracks, for instance a microphone and the sound of a
            // shared screen, and all of them get the volume.
            for (Publication *publication : participant->publications()) {
                if (publication->kind() != TrackKind::audio)
                    continue;
                try {
                    publication->setVolume(volume);
                } catch (const std::exception &error) {
                    qCDebug(lcVoice).noquote() << "setVolume: " << error.what();
                }
            }
        }
    }
    notify();
}

QCoro::Task<QList<media::Device>> VoiceController::inputDevices()
{
    co_return co_await m_deps.engine->devices(media::DeviceKind::audioInput);
}

QCoro::Task<QList<media::Device>> VoiceController::outputDevices()
{
    co_return co_await m_deps.engine->devices(media::DeviceKind::audioOutput);
}

QCoro::Task<QList<media::Device>> VoiceController::videoDevices()
{
    co_return co_await m_deps.engine->devices(media::DeviceKind::videoInput);
}

QCoro::Task<void> VoiceController::applyOutputDevice()
{
    const std::optional<QString> id = m_prefs.audioOutputId();
    if (!id)
        co_return;
    QPointer<VoiceController> self(this);
    try {
        const QList<media::Device> outputs =
            co_await m_deps.engine->devices(media::DeviceKind::audioOutput);
        // A stored device may be unplugged. The present output is then kept, and so is the
        // preference, for when the device is back.
        if (!self || std::none_of(outputs.begin(), outputs.end(),
                                  [&](const media::Device &d) { return d.id == *id; }))
            co_return;
        // During a call the room does the switching; outside one the engine's default is set
        // instead.
        if (m_room)
            co_await m_room->switchActiveDevice(media::DeviceKind::audioOutput, *id);
        else
            co_await m_deps.engine->selectDefaultOutput(*id);
    } catch (const std::exception &error) {
        qCDebug(lcVoice).noquote() << "output device: " << error.what();
    }
}

QCoro::Task<void> VoiceController::setOutputDevice(std::optional<media::Device> device)
{
    m_prefs.setAudioOutputId(device ? std::optional(device->id) : std::nullopt);
    QPointer<VoiceController> self(this);
    co_await applyOutputDevice();
    if (self)
        notify();
}

QCoro::Task<void> VoiceController::setInputDevice(std::optional<media::Device> device)
{
    m_prefs.setAudioInputId(device ? std::optional(device->id) : std::nullopt);
    QPointer<VoiceController> self(this);
    if (m_room) {
        // The default microphone is a choice too: the room must leave the old device.
        co_await m_room->switchActiveDevice(media::DeviceKind::audioInput,
                                            device ? device->id : QStringLiteral("default"));
        if (!self)
            co_return;
        // Publishes the microphone again, since audioCapture() now names the new device. This does
        // nothing while the call is still connecting or reconnecting.
        co_await refreshMic();
        if (!self)
            co_return;
    }
    notify();
}

QCoro::Task<void> VoiceController::setVideoDevice(std::optional<media::Device> device)
{
    m_prefs.setVideoInputId(device ? std::optional(device->id) : std::nullopt);
    QPointer<VoiceController> self(this);
    // toggleCamera() reads the device as it starts, so a running camera is turned off and on to
    // move to the new one. If it is still on after the first call, the second is skipped, as it
    // would ask to turn it off.
    if (m_cameraOn) {
        co_await toggleCamera();
        if (self && !m_cameraOn)
            co_await toggleCamera();
    }
    if (self)
        notify();
}

QCoro::Task<void> VoiceController::refreshMic()
{
    // The way for changed microphone settings to reach a running call: the old track is taken down
    // and publishMicrophone() reads the preferences again, then applies mute and push-to-talk.
    if (m_phase != VoicePhase::connected || !m_room || !m_room->localParticipant())
        co_return;
    QPointer<VoiceController> self(this);
    media::LocalParticipant *local = m_room->localParticipant();
    try {
        for (Publication *publication : local->publications()) {
            if (publication->source() == TrackSource::microphone)
                co_await local->unpublish(publication);
        }
        if (!self)
            co_return;
        co_await publishMicrophone();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_state.notice(QStringLiteral("Ошибка микрофона: ") + QString::fromUtf8(error.what()));
    }
    if (self)
        notify();
}

// Voice events and sounds -----------------------------------------------------------------------

void VoiceController::onVoiceEvent(const QJsonObject &event)
{
    const QJsonObject state = event.value(QLatin1String("state")).toObject();
    // An id may stand in the event itself or in its nested state object, and the outer one wins.
    // {"channelId": 5, "state": {"userId": 7}} gives channel 5 and user 7; an id found in neither
    // place becomes 0.
    const auto idOf = [&](const char *key) {
        const QJsonValue direct = event.value(QLatin1String(key));
        return (direct.isUndefined() ? state.value(QLatin1String(key)) : direct).toInteger();
    };
    const qint64 channelId = idOf("channelId");
    const qint64 userId = idOf("userId");
    const QString type = event.value(QLatin1String("type")).toString();
    const bool here = m_channel && m_channel->id == channelId;
    if (type == QLatin1String("channel_delete")) {
        if (here) {
            detach(leave(), "voice leave");
            m_state.notice(QStringLiteral("Голосовой канал был удалён"));
        }
    } else if (type == QLatin1String("voice_state")) {
        // Events about the user's own account are skipped, because join() and leave() play their
        // own sounds.
        if (m_phase == VoicePhase::connected && here && userId != myId())
            m_desktop.play(Sound::userJoin);
    } else if (type == QLatin1String("voice_leave")) {
        if (m_phase == VoicePhase::connected && here && userId != myId())
            m_desktop.play(Sound::userLeave);
    } else if (type == QLatin1String("soundboard_play")) {
        if (here && !m_deafened)
            detach(playSoundboard(event.value(QLatin1String("sound")).toObject()), "soundboard");
    }
}

// Takes the object by value, as the caller passes a temporary: a reference would dangle once the
// download suspends this coroutine. A malformed sound ends in the log like a failed download.
QCoro::Task<void> VoiceController::playSoundboard(QJsonObject soundJson)
{
    QPointer<VoiceController> self(this);
    try {
        const GuildSound sound = GuildSound::decode(soundJson);
        const QString path = co_await MediaCache::file(m_api, sound.attachment());
        // Tested again after the download, during which the user may have deafened or left the
        // call.
        if (self && !m_deafened && m_channel)
            m_desktop.playFile(path, m_prefs.soundboardVolume());
    } catch (const std::exception &error) {
        qCDebug(lcVoice).noquote() << "soundboard: " << error.what();
    }
}

// Independent of a call and of being deafened, as the user asked for the sound. Errors are not
// caught here and reach the caller.
QCoro::Task<void> VoiceController::previewSound(GuildSound sound)
{
    QPointer<VoiceController> self(this);
    const QString path = co_await MediaCache::file(m_api, sound.attachment());
    if (self)
        m_desktop.playFile(path, m_prefs.soundboardVolume());
}

void VoiceController::maybeAutojoin()
{
    // Runs on each change of the application state until everything it needs is loaded. If the
    // first guild has no voice channel, the connection stays and the next change tries again.
    if (m_state.phase() != AppState::AppPhase::ready || m_channel || m_state.guilds().isEmpty())
        return;
    const GuildPtr first = m_state.guilds().first();
    if (!first->channels)
        return;
    for (const ChannelPtr &channel : *first->channels) {
        if (channel->kind == ChannelKind::voice) {
            // Cut before joining; otherwise the first state change after leaving would pull the
            // user straight back in.
            disconnect(m_autojoinConnection);
            detach(join(*channel), "autojoin");
            return;
        }
    }
}

// Statistics log --------------------------------------------------------------------------------

void VoiceController::writeStats()
{
    if (!m_room || !m_statsFile)
        return;
    const auto text = [](const auto &value) {
        using T = std::decay_t<decltype(*value)>;
        if (!value)
            return QStringLiteral("null");
        // Has to be decided at compile time, because QString::number() does not accept a QString.
        if constexpr (std::is_same_v<T, QString>)
            return *value;
        else
            return QString::number(*value);
    };
    // The result is in kilobits per second because the timer fires once a second: 250,000 more
    // bytes since the last tick make 2,000. The first reading of a key has nothing to compare with
    // and gives 0.
    const auto bitrate = [this](const QString &key, std::optional<qint64> bytes) {
        const qint64 now = bytes.value_or(0);
        const auto previous = m_statsBytes.constFind(key);
        const qint64 before = previous == m_statsBytes.constEnd() ? now : *previous;
        m_statsBytes.insert(key, now);
        // A counter that restarted (a new sender) starts a new count rather than going below 0.
        return now < before ? 0 : qRound64(double(now - before) * 8.0 / 1000.0);
    };
    const QString time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    QTextStream out(m_statsFile.get());
    out.setEncoding(QStringConverter::Utf8);
    if (media::LocalParticipant *local = m_room->localParticipant()) {
        for (Publication *publication : local->publications()) {
            if (publication->source() != TrackSource::screenShare)
                continue;
            const QList<media::VideoStats> encodings = publication->stats();
            if (encodings.isEmpty())
                continue;
            // Several layers may be sent at once, and the tallest is logged. A layer without a
            // height counts as 0, and a tie keeps the earlier one.
            const media::VideoStats *best = &encodings.first();
            for (const media::VideoStats &s : encodings) {
                if (s.height.value_or(0) > best->height.value_or(0))
                    best = &s;
            }
            const QString key = QStringLiteral("local/screenShareVideo");
            out << time << ' ' << key << ' ' << text(best->width) << 'x' << text(best->height)
                << " fps=" << text(best->fps) << " kbps=" << bitrate(key, best->bytes)
                << " sent=" << text(best->framesSent) << " limit=" << text(best->qualityLimitation)
                << " encoder=" << text(best->encoder) << '\n';
        }
    }
    for (media::Participant *participant : m_room->remoteParticipants()) {
        for (Publication *publication : participant->publications()) {
            if (publication->kind() != TrackKind::video || !publication->hasTrack())
                continue;
            const QList<media::VideoStats> all = publication->stats();
            if (all.isEmpty())
                continue;
            const media::VideoStats &s = all.first();
            // Serves as the label in the log and as the key of the byte counter, so a camera and a
            // screen of one person, "7/camera" and "7/screenShareVideo", are counted apart.
            const QString key = participant->identity() + QLatin1Char('/') +
                                (publication->source() == TrackSource::screenShare
                                     ? QStringLiteral("screenShareVideo")
                                     : QStringLiteral("camera"));
            out << time << ' ' << key << ' ' << text(s.width) << 'x' << text(s.height)
                << " fps=" << text(s.fps) << " kbps=" << bitrate(key, s.bytes)
                << " decoded=" << text(s.framesDecoded) << " dropped=" << text(s.framesDropped)
                << " lost=" << text(s.packetsLost) << " codec=" << text(s.codec)
                << " decoder=" << text(s.decoder) << '\n';
        }
    }
    // The file stays open between ticks, so the lines are pushed out now and can be followed while
    // the call runs.
    out.flush();
}

} // namespace orvell
