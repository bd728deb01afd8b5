/*
 * Runs a note from button press to finished file as a state machine: idle, starting, recording and
 * back to idle. start() launches the coroutine run(), which creates the device for the mode,
 * awaits it and starts the ticker. From there finish() leads through complete() to noteReady,
 * while cancel() leads to discard(), which deletes the file. The state returns to idle before the
 * device has stopped, so run() and complete() check after awaiting whether the recorder still
 * exists and is still wanted.
 */
#include "note_recorder.h"

#include "detach.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotes, "orvell.notes")

namespace orvell::notes {

namespace {

NoteMode &processMode()
{
    static NoteMode mode = NoteMode::voice;
    return mode;
}

// Devices finish their last step inside their own signals (a recorder reporting that it has
// stopped); deleting one there would pull it out from under its own emission.
template <typename Device>
void releaseLater(std::unique_ptr<Device> device)
{
    if (!device)
        return;
    std::shared_ptr<Device> doomed = std::move(device);
    // The application is the context, not the recorder, so the release still happens when the
    // recorder is gone. The lambda's share keeps the device alive until the event loop has run it.
    QTimer::singleShot(0, QCoreApplication::instance(), [doomed] {});
}

void removeFile(const std::optional<QString> &path)
{
    if (path && !path->isEmpty())
        QFile::remove(*path);
}

} // namespace

NoteMode NoteRecorder::rememberedMode()
{
    return processMode();
}

void NoteRecorder::setRememberedMode(NoteMode mode)
{
    processMode() = mode;
}

NoteRecorder::NoteRecorder(NoteDevices devices, QObject *parent)
    : QObject(parent)
    , m_devices(std::move(devices))
    , m_mode(processMode())
{
    m_ticker.setInterval(100);
    connect(&m_ticker, &QTimer::timeout, this, &NoteRecorder::tick);
}

NoteRecorder::~NoteRecorder()
{
    dispose();
}

void NoteRecorder::notify()
{
    if (!m_disposed)
        emit changed();
}

qint64 NoteRecorder::elapsedUs() const
{
    return m_state == RecState::recording ? m_devices.monotonicUs() - m_startedUs : 0;
}

QString NoteRecorder::stateName() const
{
    switch (m_state) {
    case RecState::idle:
        return QStringLiteral("idle");
    case RecState::starting:
        return QStringLiteral("starting");
    case RecState::recording:
        return QStringLiteral("recording");
    }
    return {};
}

double NoteRecorder::progress() const
{
    return std::clamp(double(elapsedUs()) / 1000.0 / double(limitMs(m_mode)), 0.0, 1.0);
}

void NoteRecorder::attachPreview(QObject *sink)
{
    m_previewSink = sink;
    if (m_video)
        m_video->setPreview(sink);
}

void NoteRecorder::start()
{
    if (m_state != RecState::idle || m_disposed)
        return;
    m_state = RecState::starting;
    m_locked = false;
    m_drag = {};
    m_levels.clear();
    m_releasePending = false;
    m_cameraReady = false;
    notify();
    // A QCoro task runs at once up to its first suspension, so the state above must be set before
    // this call. cancel() raises the number too, which marks this run as out of date.
    detach(run(++m_generation), "note recording start");
}

QCoro::Task<void> NoteRecorder::run(quint64 generation)
{
    // The recorder can be destroyed during a co_await below; afterwards members may be touched
    // only while this is non-null.
    QPointer<NoteRecorder> self(this);
    // Copied because a cancel during the start returns the state to idle, where toggleMode() may
    // change m_mode before the failure text is built.
    const NoteMode mode = m_mode;
    std::optional<QString> error;
    try {
        if (mode == NoteMode::voice) {
            m_voice = m_devices.voice ? m_devices.voice() : nullptr;
            if (!m_voice || !m_voice->permitted())
                throw std::runtime_error("нет доступа к микрофону");
            const bool aac = m_voice->aacSupported();
            // Stored before the start, so that a failed or cancelled one still knows which file to
            // delete.
            m_voicePath =
                QDir(m_devices.tempDir).filePath(recordingFileName(m_devices.nowMs(), aac));
            // Only stores the level; listeners hear of it with the next tick's changed.
            m_voice->onLevel = [this](double dbfs) { appendLevel(m_levels, levelFromDbfs(dbfs)); };
            co_await m_voice->start(*m_voicePath, aac);
        } else {
            m_video = m_devices.video ? m_devices.video() : nullptr;
            if (!m_video)
                throw std::runtime_error("камера не найдена");
            m_video->setPreview(m_previewSink);
            co_await m_video->open();
            if (self && m_video) {
                m_cameraReady = true;
                notify(); // the preview can show the picture now
                co_await m_video->startRecording();
            }
        }
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!self)
        co_return;
    if (error) {
        releaseDevices();
        // A failed start leaves no file behind.
        removeFile(std::exchange(m_voicePath, std::nullopt));
        if (generation == m_generation && !m_disposed) {
            m_state = RecState::idle;
            notify();
            emit message(startFailure(mode, *error));
        }
        co_return;
    }
    if (m_disposed || generation != m_generation) {
        // Cancelled while starting: what was recorded meanwhile goes.
        removeFile(co_await stopDevices());
        // stopDevices() returns no name after a failed stop, so the remembered path is removed as
        // well.
        if (self)
            removeFile(std::exchange(m_voicePath, std::nullopt));
        co_return;
    }
    m_state = RecState::recording;
    // The clock starts only once the device runs, so preparation counts neither towards the limit
    // nor the shortest length.
    m_startedUs = m_devices.monotonicUs();
    m_ticker.start();
    notify();
    // The button was let go during the start. Elapsed time is near 0, under the 700,000 µs
    // minimum, so an unlocked note ends here as too short.
    if (m_releasePending)
        release();
}

void NoteRecorder::tick()
{
    if (m_state != RecState::recording)
        return;
    if (elapsedUs() / 1000 >= limitMs(m_mode))
        finish();
    else
        notify();
}

void NoteRecorder::release()
{
    switch (releaseStep(m_locked, m_state, elapsedUs())) {
    case ReleaseStep::nothing:
        break;
    case ReleaseStep::pending:
        m_releasePending = true;
        break;
    case ReleaseStep::finish:
        finish();
        break;
    case ReleaseStep::tooShort: {
        // Read before cancel(), whose changed signal finds the recorder idle and so lets a
        // listener switch the mode.
        const NoteMode mode = m_mode;
        cancel();
        emit message(tooShortHint(mode));
        break;
    }
    }
}

void NoteRecorder::finish()
{
    if (m_state != RecState::recording)
        return;
    processMode() = m_mode;
    // Set before the stop is awaited, so a second finish() or a late tick returns early.
    m_state = RecState::idle;
    m_locked = false;
    notify();
    detach(complete(), "note recording finish");
}

QCoro::Task<void> NoteRecorder::complete()
{
    QPointer<NoteRecorder> self(this);
    const NoteMode mode = m_mode;
    const std::optional<QString> file = co_await stopDevices();
    if (!self) {
        removeFile(file);
        co_return;
    }
    m_voicePath.reset();
    if (m_disposed) {
        // Nobody is left to send it.
        removeFile(file);
        co_return;
    }
    if (!file || !QFile::exists(*file)) {
        emit message(QStringLiteral("Запись не сохранилась"));
        co_return;
    }
    emit noteReady(*file, mode);
}

void NoteRecorder::cancel()
{
    if (m_state == RecState::idle)
        return;
    ++m_generation;
    const bool wasRecording = m_state == RecState::recording;
    m_state = RecState::idle;
    m_locked = false;
    m_drag = {};
    notify();
    // While starting, run() still awaits the device; it sees the new generation and does the
    // stopping and deleting.
    if (wasRecording)
        detach(discard(), "note recording cancel");
}

QCoro::Task<void> NoteRecorder::discard()
{
    // The voice file goes at once, while the device may still be writing into it: the process
    // may end before the stop below completes.
    const std::optional<QString> path = std::exchange(m_voicePath, std::nullopt);
    removeFile(path);
    removeFile(co_await stopDevices());
    // The device may have written the file again while stopping, and a failed stop returns no
    // name, so the known path is removed once more.
    removeFile(path);
}

QCoro::Task<std::optional<QString>> NoteRecorder::stopDevices()
{
    m_ticker.stop();
    QPointer<NoteRecorder> self(this);
    // Moved into locals before the await: they keep the devices alive during the stop even if the
    // recorder is destroyed, and the members are empty at once.
    std::unique_ptr<VoiceSource> voice = std::move(m_voice);
    std::unique_ptr<VideoSource> video = std::move(m_video);
    m_cameraReady = false;
    std::optional<QString> file;
    try {
        if (video)
            file = co_await video->stopRecording();
        else if (voice)
            file = co_await voice->stop();
    } catch (const std::exception &failure) {
        qCDebug(lcNotes).noquote() << "stop recording: " << failure.what();
        file.reset();
    }
    if (voice)
        voice->onLevel = nullptr;
    releaseLater(std::move(voice));
    releaseLater(std::move(video));
    co_return file;
}

void NoteRecorder::releaseDevices()
{
    m_ticker.stop();
    if (m_voice)
        m_voice->onLevel = nullptr;
    releaseLater(std::move(m_voice));
    releaseLater(std::move(m_video));
    m_cameraReady = false;
}

void NoteRecorder::drag(QPointF offset)
{
    if (m_locked || m_state == RecState::idle)
        return;
    const DragStep step = dragStep(offset);
    m_drag = step.offset;
    if (step.cancel) {
        cancel();
        return;
    }
    if (step.lock) {
        m_locked = true;
        m_drag = {};
    }
    notify();
}

void NoteRecorder::toggleMode()
{
    if (m_state != RecState::idle)
        return;
    m_mode = m_mode == NoteMode::voice ? NoteMode::video : NoteMode::voice;
    processMode() = m_mode;
    notify();
}

void NoteRecorder::dispose()
{
    if (m_disposed)
        return;
    // Runs before the flag is set, because notify() is mute afterwards and listeners would miss
    // the return to idle.
    if (m_state != RecState::idle)
        cancel();
    m_disposed = true;
}

} // namespace orvell::notes
