/*
 * Runs a media engine entirely in memory: rooms, participants and tracks are plain objects, and
 * room and engine operations append a text entry to the engine's call list. Connecting,
 * publishing, previewing and listing await a FakeStep, which passes, throws or holds the coroutine
 * until it is released, so the state halfway through an operation can be observed. A room gets its
 * local participant only once connectTo has passed its step, so publishing comes after connecting.
 * Coroutines that resume from a step first check that their room or capture still exists. Video
 * tracks paint their own moving picture on a timer while a sink is attached.
 */
#include "fake/fake_engine.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <cstring>
#include <stdexcept>

namespace orvell::media {

namespace {

QString sourceName(TrackSource source)
{
    switch (source) {
    case TrackSource::microphone:
        return QStringLiteral("microphone");
    case TrackSource::camera:
        return QStringLiteral("camera");
    case TrackSource::screenShare:
        return QStringLiteral("screen");
    case TrackSource::screenShareAudio:
        return QStringLiteral("screen-audio");
    // Listed by name instead of through a default label, so a compiler that checks enum switches
    // can report a source added later.
    case TrackSource::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace

// A failing step throws at once and a passing one finishes without suspending. In the remaining
// mode the caller waits for the released signal, and m_held counts the callers waiting. All of
// them wait on the same signal, so one release wakes them all with the same outcome. The error
// text is read after waking, so it may still be set while the step is held.
QCoro::Task<void> FakeStep::run()
{
    if (mode == Mode::fail)
        throw std::runtime_error(error.toStdString());
    if (mode == Mode::pass)
        co_return;
    ++m_held;
    const bool fail = co_await qCoro(this, &FakeStep::released);
    --m_held;
    if (fail)
        throw std::runtime_error(error.toStdString());
}

// Nothing is remembered here: a release with no one waiting is lost, and the mode stays as it was,
// so the next run() is held again.
void FakeStep::release(bool fail)
{
    emit released(fail);
}

FakePublication::FakePublication(QString sid, TrackKind kind, TrackSource source, bool withTrack)
    : hasAnyTrack(withTrack)
    , m_sid(std::move(sid))
    , m_kind(kind)
    , m_source(source)
{
    // An audio publication gets no track object even when withTrack is set; only hasAnyTrack
    // records it.
    if (withTrack && kind == TrackKind::video) {
        // FakeParticipant::add builds the sid as identity, slash, number, so "42/3" yields "42" as
        // the label, with the screen prefix in front for a shared screen.
        const QString who = m_sid.section(QLatin1Char('/'), 0, 0);
        track = std::make_shared<FakeVideoTrack>(
            source == TrackSource::screenShare ? QStringLiteral("Экран ") + who : who);
    }
}

FakeVideoTrack::FakeVideoTrack(QString text)
    : label(std::move(text))
{
    // Integer division gives 66 ms, slightly faster than 15 frames a second. The timer stays
    // stopped until a sink is attached.
    m_timer.setInterval(1000 / 15);
    QObject::connect(&m_timer, &QTimer::timeout, this, &FakeVideoTrack::paint);
}

void FakeVideoTrack::attach(QVideoSink *sink)
{
    // A sink is held once however often it is attached, so a single detach is enough.
    if (!sink || m_sinks.contains(sink))
        return;
    m_sinks.append(sink);
    if (!m_timer.isActive())
        m_timer.start();
    // The new sink gets a picture now instead of after the first tick. The frame goes to every
    // attached sink and advances the counter.
    paint();
}

void FakeVideoTrack::detach(QVideoSink *sink)
{
    m_sinks.removeAll(sink);
    // Sinks deleted without a detach leave null pointers behind; they go too, or the list would
    // never look empty and the timer would keep running.
    m_sinks.removeAll(nullptr);
    if (m_sinks.isEmpty())
        m_timer.stop();
}

// Counts live sinks only, since null entries stay in the list until the next paint or detach.
int FakeVideoTrack::sinks() const
{
    int count = 0;
    for (const QPointer<QVideoSink> &sink : m_sinks)
        count += sink ? 1 : 0;
    return count;
}

void FakeVideoTrack::paint()
{
    // A sink may have been deleted since the last tick. With none left the timer stops itself, and
    // the next attach starts it again.
    m_sinks.removeAll(nullptr);
    if (m_sinks.isEmpty()) {
        m_timer.stop();
        return;
    }
    constexpr int kWidth = 640;
    constexpr int kHeight = 360;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // The remainder is taken before the cast, which keeps the hue within 0 to 359, and one label
    // keeps one colour from frame to frame.
    const auto hue = static_cast<int>(qHash(label) % 360);
    image.fill(QColor::fromHsv(hue, 120, 90));
    {
        // The inner scope ends the painter before the image's rows are read below.
        QPainter painter(&image);
        // The bar moves 8 pixels a frame and wraps after 700: frame 0 puts it at -60, just off the
        // left edge, frame 87 at 636, and frame 88 back at -56.
        const int bar = (m_frame * 8) % (kWidth + 60) - 60;
        painter.fillRect(bar, 0, 60, kHeight, QColor(255, 255, 255, 160));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(36);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, label);
        font.setPixelSize(16);
        painter.setFont(font);
        painter.drawText(QRect(12, kHeight - 30, 200, 24), Qt::AlignLeft, QString::number(m_frame));
    }
    ++m_frame;
    // Frames are filled by hand: this Qt builds none from an image.
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRX8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return;
    // The frame may pad its rows, so they are copied one by one, limited to the shorter row
    // length. An image row is 640 * 4 = 2560 bytes.
    const int stride = frame.bytesPerLine(0);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(frame.bits(0) + y * stride, image.constScanLine(y),
                    static_cast<size_t>(std::min<qsizetype>(stride, image.bytesPerLine())));
    frame.unmap();
    // A copy is walked because delivering a frame can run handlers that attach or detach sinks.
    // The null check covers a sink deleted by an earlier delivery.
    const QList<QPointer<QVideoSink>> sinks = m_sinks;
    for (const QPointer<QVideoSink> &sink : sinks) {
        if (sink)
            sink->setVideoFrame(frame);
    }
}

void FakePublication::setVolume(double v)
{
    // A refused call leaves the previous volume in place.
    if (volumeFails)
        throw std::runtime_error("volume refused");
    volume = v;
}

// The pointers are borrowed and last until the publication is removed or the participant is
// destroyed.
QList<Publication *> FakeParticipant::publications() const
{
    QList<Publication *> list;
    for (const auto &publication : owned)
        list.append(publication.get());
    return list;
}

FakePublication *FakeParticipant::add(TrackKind kind, TrackSource source, bool withTrack)
{
    // The number only goes up, so a sid is not reused after a removal: "42/1" is followed by
    // "42/2" even if the first is gone. The returned pointer stays valid as more are added, since
    // each publication has its own allocation.
    owned.push_back(std::make_unique<FakePublication>(
        m_identity + QLatin1Char('/') + QString::number(++m_next), kind, source, withTrack));
    return owned.back().get();
}

void FakeParticipant::remove(Publication *publication)
{
    // This destroys the publication, so pointers to it must not be used afterwards. A pointer this
    // participant doesn't own matches nothing.
    std::erase_if(owned, [publication](const auto &p) { return p.get() == publication; });
}

FakeLocalParticipant::FakeLocalParticipant(FakeRoom &room, QString identity)
    : m_room(room)
    , m_self(std::move(identity))
{}

FakePublication *FakeLocalParticipant::find(TrackSource source) const
{
    for (const auto &publication : m_self.owned) {
        if (publication->source() == source)
            return publication.get();
    }
    return nullptr;
}

QCoro::Task<void> FakeLocalParticipant::publishMicrophone(AudioCapture capture,
                                                          AudioPublish publish)
{
    // Logged before the step, so an attempt that is held or fails still appears in the call list.
    m_room.log(QStringLiteral("publish microphone %1 %2kbps dtx=%3")
                   .arg(capture.deviceId.value_or(QStringLiteral("default")))
                   .arg(publish.maxBitrate / 1000)
                   .arg(publish.dtx));
    // The room (and this participant with it) may be gone when the step ends.
    QPointer<FakeRoom> room(&m_room);
    if (FakeEngine *engine = m_room.engine())
        co_await engine->publishMic.run();
    if (!room)
        co_return;
    // Reached only when the step passed; a failure throws above, leaving no publication, no signal
    // and micEnabled unchanged.
    m_self.add(TrackKind::audio, TrackSource::microphone);
    micEnabled = true;
    emit m_room.localTrackPublished(TrackSource::microphone);
}

QCoro::Task<void> FakeLocalParticipant::unpublish(Publication *publication)
{
    // Read first, because the removal destroys the publication and the signal still needs its
    // source.
    const TrackSource source = publication->source();
    m_room.log(QStringLiteral("unpublish ") + sourceName(source));
    m_self.remove(publication);
    emit m_room.localTrackUnpublished(source);
    co_return;
}

QCoro::Task<void> FakeLocalParticipant::setMicrophoneEnabled(bool enabled)
{
    m_room.log(enabled ? QStringLiteral("mic on") : QStringLiteral("mic off"));
    micEnabled = enabled;
    // Muting keeps the publication and emits no signal. Before a microphone is published, only the
    // flag changes.
    if (FakePublication *mic = find(TrackSource::microphone))
        mic->isMuted = !enabled;
    co_return;
}

QCoro::Task<void> FakeLocalParticipant::setCameraEnabled(bool enabled, VideoCapture capture)
{
    m_room.log(QStringLiteral("camera %1 %2x%3@%4 %5")
                   .arg(enabled ? QStringLiteral("on") : QStringLiteral("off"))
                   .arg(capture.width)
                   .arg(capture.height)
                   .arg(capture.fps)
                   .arg(capture.deviceId.value_or(QStringLiteral("default"))));
    QPointer<FakeRoom> room(&m_room);
    // The camera step runs for switching off as well, so that can also be held or fail.
    if (FakeEngine *engine = m_room.engine())
        co_await engine->camera.run();
    if (!room)
        co_return;
    if (enabled) {
        // Enabling a camera that is already on keeps its publication but still emits the published
        // signal.
        if (!find(TrackSource::camera))
            m_self.add(TrackKind::video, TrackSource::camera);
        emit m_room.localTrackPublished(TrackSource::camera);
    } else if (FakePublication *cam = find(TrackSource::camera)) {
        m_self.remove(cam);
        emit m_room.localTrackUnpublished(TrackSource::camera);
    }
}

QCoro::Task<void> FakeLocalParticipant::setScreenShareEnabled(bool enabled, QString sourceId,
                                                              VideoCapture capture,
                                                              ScreenPublish publish)
{
    m_room.log(QStringLiteral("screen %1 %2 %3x%4")
                   .arg(enabled ? QStringLiteral("on") : QStringLiteral("off"), sourceId)
                   .arg(capture.width)
                   .arg(capture.height));
    QPointer<FakeRoom> room(&m_room);
    // Only starting a share goes through the step; stopping takes effect at once.
    if (enabled) {
        if (FakeEngine *engine = m_room.engine())
            co_await engine->screen.run();
        if (!room)
            co_return;
        screenCapture = capture;
        screenPublish = publish;
        // Each start resets the encodings, so tuning from an earlier share doesn't carry over.
        screenEncodings = defaultScreenEncodings;
        if (!find(TrackSource::screenShare))
            m_self.add(TrackKind::video, TrackSource::screenShare);
        emit m_room.localTrackPublished(TrackSource::screenShare);
    } else if (FakePublication *screen = find(TrackSource::screenShare)) {
        m_self.remove(screen);
        emit m_room.localTrackUnpublished(TrackSource::screenShare);
    }
}

QCoro::Task<QList<SenderEncoding>> FakeLocalParticipant::senderEncodings(TrackSource source)
{
    QPointer<FakeRoom> room(&m_room);
    if (FakeEngine *engine = m_room.engine())
        co_await engine->tuneSender.run();
    if (!room)
        co_return {};
    // Checked after the wait, so a share stopped while the step was held ends in this exception.
    if (!find(source))
        throw std::runtime_error("no such track");
    co_return QList<SenderEncoding>(screenEncodings);
}

QCoro::Task<void> FakeLocalParticipant::setSenderEncodings(TrackSource source,
                                                           QList<SenderEncoding> encodings)
{
    if (!find(source))
        throw std::runtime_error("no such track");
    screenEncodings = std::move(encodings);
    // Logged after the change, unlike the publishing calls, so the entry means the encodings were
    // stored.
    m_room.log(QStringLiteral("tune sender"));
    co_return;
}

FakeDesktopCapture::FakeDesktopCapture()
{
    const QSize thumb(320, 180);
    screens = {{QStringLiteral("screen:0"), QStringLiteral("Экран 1"),
                picture(QStringLiteral("Экран 1"), thumb), QSize(2560, 1440)},
               {QStringLiteral("screen:1"), QStringLiteral("Экран 2"),
                picture(QStringLiteral("Экран 2"), thumb), QSize(1920, 1080)}};
    // The second window has no thumbnail and an invalid size, which gives callers a source whose
    // pixel size is unknown.
    windows = {{QStringLiteral("window:11"), QStringLiteral("Редактор"),
                picture(QStringLiteral("Редактор"), thumb), QSize(1280, 800)},
               {QStringLiteral("window:12"), QStringLiteral("Терминал"), QImage(), QSize()}};
}

QImage FakeDesktopCapture::picture(const QString &name, QSize size, int shade)
{
    QImage image(size, QImage::Format_RGB32);
    // The shade raises the brightness from 110 up to 209 and then wraps: 74 gives 184, while 111
    // gives 121.
    image.fill(QColor::fromHsv(static_cast<int>(qHash(name) % 360), 90, 110 + shade % 100));
    // Text needs the GUI's fonts; engines also live in tests without one.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QPainter painter(&image);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(std::max(10, size.height() / 6));
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, name);
    }
    return image;
}

QCoro::Task<QList<CaptureSource>> FakeDesktopCapture::sources(CaptureKind kind, QSize thumbnailSize)
{
    // Stored before the step, so it can be read while the listing is held. It doesn't affect the
    // result: the thumbnails keep the size they were made with.
    asked = thumbnailSize;
    QPointer<FakeDesktopCapture> self(this);
    co_await listing.run();
    if (!self)
        co_return {};
    // The lists are read after the wait, so changes made while the step was held are included.
    co_return QList<CaptureSource>(kind == CaptureKind::screens ? screens : windows);
}

void FakeDesktopCapture::touch(const QString &id)
{
    for (QList<CaptureSource> *list : {&screens, &windows}) {
        for (CaptureSource &source : *list) {
            if (source.id == id) {
                // 37 shares no factor with 100, so successive touches give different brightnesses,
                // repeating only after 100 touches. An id found in neither list changes nothing.
                m_shade += 37;
                source.thumbnail = picture(source.name, QSize(320, 180), m_shade);
                emit thumbnailChanged(id, source.thumbnail);
            }
        }
    }
}

FakeRoom::FakeRoom(FakeEngine &engine, RoomOptions options)
    : m_engine(&engine)
    , m_options(std::move(options))
{}

FakeRoom::~FakeRoom()
{
    log(QStringLiteral("release room"));
}

// A room can outlive its engine; its entries are then dropped.
void FakeRoom::log(const QString &entry)
{
    if (m_engine)
        m_engine->calls.append(entry);
}

QCoro::Task<void> FakeRoom::connectTo(QString url, QString token)
{
    log(QStringLiteral("connect %1 %2").arg(url, token));
    QPointer<FakeRoom> self(this);
    if (m_engine)
        co_await m_engine->connect.run();
    if (!self)
        co_return;
    // Created before the room counts as connected. Connecting again replaces the participant,
    // which invalidates pointers to the old one and its publications.
    m_local = std::make_unique<FakeLocalParticipant>(*this, m_engine ? m_engine->localIdentity
                                                                     : QStringLiteral("0"));
    m_connected = true;
}

QCoro::Task<void> FakeRoom::disconnectFrom()
{
    log(QStringLiteral("disconnect"));
    // The flag is cleared before the signal, so handlers already see the room as disconnected. A
    // second call is logged but emits nothing. The local participant is kept.
    const bool was = m_connected;
    m_connected = false;
    if (was)
        emit disconnected(DisconnectReason::clientInitiated);
    co_return;
}

QList<Participant *> FakeRoom::remoteParticipants() const
{
    QList<Participant *> list;
    for (const auto &participant : m_remotes)
        list.append(participant.get());
    return list;
}

QCoro::Task<void> FakeRoom::switchActiveDevice(DeviceKind kind, QString deviceId)
{
    log(QStringLiteral("switch %1 %2")
            .arg(kind == DeviceKind::audioInput    ? QStringLiteral("input")
                 : kind == DeviceKind::audioOutput ? QStringLiteral("output")
                                                   : QStringLiteral("video"),
                 deviceId));
    co_return;
}

// Emits no signal, so whoever adds the participant has to announce it. The room keeps ownership.
FakeParticipant *FakeRoom::addRemote(const QString &identity)
{
    m_remotes.push_back(std::make_unique<FakeParticipant>(identity));
    return m_remotes.back().get();
}

// Callers own the rooms and may keep them longer than the engine. Without this, a surviving room's
// destructor would log into a destroyed engine.
FakeEngine::~FakeEngine()
{
    for (const QPointer<FakeRoom> &room : std::as_const(rooms)) {
        if (room)
            room->forgetEngine();
    }
}

std::unique_ptr<Room> FakeEngine::createRoom(const RoomOptions &options)
{
    auto room = std::make_unique<FakeRoom>(*this, options);
    // Only a weak pointer is kept, so a destroyed room leaves a null entry and the later rooms
    // keep their positions.
    rooms.append(room.get());
    calls.append(QStringLiteral("create room"));
    return room;
}

QCoro::Task<QList<Device>> FakeEngine::devices(DeviceKind kind)
{
    // Copies: the task's return moves what it is handed, and these lists must stay.
    switch (kind) {
    case DeviceKind::audioInput:
        co_return QList<Device>(audioInputs);
    case DeviceKind::audioOutput:
        co_return QList<Device>(audioOutputs);
    case DeviceKind::videoInput:
        co_return QList<Device>(videoInputs);
    }
    co_return {};
}

QCoro::Task<VideoTrackPtr> FakeEngine::cameraPreview(std::optional<QString> deviceId)
{
    const QString device = deviceId.value_or(QStringLiteral("default"));
    calls.append(QStringLiteral("preview ") + device);
    // This is the same step setCameraEnabled awaits, so holding or failing it affects both. Each
    // successful call returns a new track.
    co_await camera.run();
    co_return std::make_shared<FakeVideoTrack>(QStringLiteral("Камера ") + device);
}

QCoro::Task<void> FakeEngine::selectDefaultOutput(QString deviceId)
{
    calls.append(QStringLiteral("default output ") + deviceId);
    co_return;
}

} // namespace orvell::media
