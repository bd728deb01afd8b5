/*
 * Connects the note recorder to Qt Multimedia: one class captures voice, another captures video,
 * and qtNoteDevices() hands out factories for both along with the clocks and the temporary folder.
 * Voice samples are pushed by the audio source through a small write-only device into consume(),
 * which appends them to a VoiceFile and cuts them into windows for level reports. Video runs
 * camera, microphone and recorder in one capture session; open() has to come before
 * startRecording(), because it is what attaches them. Waits for the camera or the recorder give up
 * after about 5 seconds and throw.
 */
#include "qt_note_devices.h"

#include "voice_file.h"

#include <QAudioInput>
#include <QAudioSource>
#include <QCamera>
#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QVideoSink>
#include <chrono>
#include <cmath>
#include <limits>

namespace orvell::notes {

using namespace std::chrono_literals;

// Takes the root mean square of the samples relative to 32768 and turns it into decibels, so 0 is
// full scale. Samples that are all 16384, for example, give a ratio of 0.5 and a level of about
// -6.02.
double dbfsOf(const qint16 *samples, qsizetype count)
{
    if (count <= 0)
        return -std::numeric_limits<double>::infinity();
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    const double rms = std::sqrt(sum / double(count)) / 32768.0;
    return rms > 0 ? 20 * std::log10(rms) : -std::numeric_limits<double>::infinity();
}

namespace {

// Waits for the recorder to reach a state, or fails with its error.
QCoro::Task<void> reach(QMediaRecorder *recorder, QMediaRecorder::RecorderState wanted)
{
    // The recorder may be destroyed while the coroutine is suspended, so it is reached through a
    // guarded pointer that is tested again after a wait.
    QPointer<QMediaRecorder> guard(recorder);
    // At most 50 waits of 100 ms, about 5 seconds. A state change ends a wait early, and the loop
    // condition then checks whether it was the wanted state.
    for (int i = 0; i < 50 && guard && guard->recorderState() != wanted; ++i) {
        if (guard->error() != QMediaRecorder::NoError)
            throw std::runtime_error(guard->errorString().toStdString());
        co_await qCoro(guard.data(), &QMediaRecorder::recorderStateChanged, 100ms);
    }
    if (!guard || guard->recorderState() != wanted)
        throw std::runtime_error(guard && guard->error() != QMediaRecorder::NoError
                                     ? guard->errorString().toStdString()
                                     : std::string("устройство не ответило"));
}

// The recorder may write to another location than the one asked for, so its own report wins and
// the asked path serves when it reports none. A missing or zero-length file counts as no
// recording.
std::optional<QString> recordedFile(const QMediaRecorder &recorder, const QString &asked)
{
    const QString actual = recorder.actualLocation().toLocalFile();
    const QString file = actual.isEmpty() ? asked : actual;
    return QFile::exists(file) && QFileInfo(file).size() > 0 ? std::optional(file) : std::nullopt;
}

// Where an audio source writes its samples.
class SampleSink final : public QIODevice {
public:
    explicit SampleSink(std::function<void(const char *, qint64)> take)
        : m_take(std::move(take))
    {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Reports the whole block as accepted, even when consume() drops it because no file is open,
    // so the source does not see a short write.
    qint64 writeData(const char *data, qint64 size) override
    {
        m_take(data, size);
        return size;
    }

private:
    std::function<void(const char *, qint64)> m_take;
};

// One reader of the microphone feeds both the file and the level reports, so the note holds
// every sample from the first one and nothing else has to open the device.
class QtVoice final : public VoiceSource {
public:
    ~QtVoice() override
    {
        if (m_source)
            m_source->stop();
    }

    bool permitted() const override { return !QMediaDevices::audioInputs().isEmpty(); }
    bool aacSupported() const override { return aacEncoderAvailable(); }

    // The file is opened before the microphone, so a failure to create it throws while no device
    // is running yet.
    QCoro::Task<void> start(QString path, bool aac) override
    {
        m_path = path;
        // AAC at its usual rate; a WAV stays small at a rate that still carries speech.
        const int rate = aac ? 48'000 : 16'000;
        m_file = aac ? openAacFile(path, rate) : openWavFile(path, rate);
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        // 80 ms in samples: 3840 at 48000 and 1280 at 16000. It must stay above zero, or the loop
        // in consume() would not end.
        m_window = qsizetype(rate) * 80 / 1000;
        m_source = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), format);
        // The source writes into our device: this Qt's GStreamer source never signals
        // readyRead on the device it would hand out, so reading from that gets nothing.
        m_sink.open(QIODevice::WriteOnly);
        m_source->start(&m_sink);
        if (m_source->error() != QAudio::NoError)
            throw std::runtime_error("микрофон не открылся");
        co_return;
    }

    // The source is stopped and destroyed before the file is finished, so consume() cannot add
    // samples while finish() is suspended. An incomplete or empty note is deleted and answered
    // with nullopt.
    QCoro::Task<std::optional<QString>> stop() override
    {
        if (m_source) {
            m_source->stop();
            m_source.reset();
        }
        const bool complete = m_file && co_await m_file->finish();
        m_file.reset();
        if (!complete) {
            QFile::remove(m_path);
            co_return std::nullopt;
        }
        co_return m_path;
    }

private:
    // Writes new samples at once but keeps them until they fill a level window. With a window of
    // 1280 and two blocks of 1000 samples, the first block is written and not yet measured; the
    // second makes 2000, of which the last 1000 are written and the first 1280 measured. That
    // leaves 720 samples, with m_written at 720.
    void consume(const char *data, qint64 size)
    {
        if (!m_file)
            return;
        m_pcm.append(data, size);
        const qsizetype whole = m_pcm.size() / 2;
        const auto *samples = reinterpret_cast<const qint16 *>(m_pcm.constData());
        m_file->write(samples + m_written, whole - m_written);
        m_written = whole;
        // Level reports over 80 ms windows of what was just written.
        qsizetype used = 0;
        while (whole - used >= m_window) {
            if (onLevel)
                onLevel(dbfsOf(samples + used, m_window));
            used += m_window;
        }
        m_pcm.remove(0, used * 2);
        // Moves back by as many samples as were removed, so that it still marks the end of what
        // the file already has.
        m_written -= used;
    }

    QString m_path;
    std::unique_ptr<VoiceFile> m_file;
    // Samples not yet measured for a level (and an odd trailing byte); the first m_written of
    // them are already in the file.
    QByteArray m_pcm;
    qsizetype m_written = 0;
    qsizetype m_window = 1'280;
    // After what it writes into, so that a source still running is stopped first.
    SampleSink m_sink{[this](const char *data, qint64 size) { consume(data, size); }};
    std::unique_ptr<QAudioSource> m_source;
};

class QtVideo final : public VideoSource {
public:
    // Takes the first front-facing camera, or the first one listed when none faces the front. The
    // camera becomes active some time after start(), hence the bounded wait at the end.
    QCoro::Task<void> open() override
    {
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (cameras.isEmpty())
            throw std::runtime_error("камера не найдена");
        QCameraDevice chosen = cameras.first();
        for (const QCameraDevice &camera : cameras) {
            if (camera.position() == QCameraDevice::FrontFace) {
                chosen = camera;
                break;
            }
        }
        m_camera = std::make_unique<QCamera>(chosen);
        m_session.setCamera(m_camera.get());
        m_session.setAudioInput(&m_input);
        m_session.setRecorder(&m_recorder);
        if (m_preview)
            m_session.setVideoSink(qobject_cast<QVideoSink *>(m_preview.data()));
        m_camera->start();
        // Another open() would replace m_camera during a wait; the guarded pointer then turns null
        // and the wait fails instead of touching a deleted camera.
        QPointer<QCamera> camera(m_camera.get());
        for (int i = 0; i < 50 && camera && !camera->isActive(); ++i) {
            if (camera->error() != QCamera::NoError)
                throw std::runtime_error(camera->errorString().toStdString());
            co_await qCoro(camera.data(), &QCamera::activeChanged, 100ms);
        }
        if (!camera || !camera->isActive())
            throw std::runtime_error(camera && camera->error() != QCamera::NoError
                                         ? camera->errorString().toStdString()
                                         : std::string("камера не ответила"));
    }

    // The path is kept because stopRecording() falls back to it. record() returns before recording
    // has begun, so the state is awaited and a recorder error surfaces here as an exception.
    QCoro::Task<void> startRecording() override
    {
        m_path = QDir::temp().filePath(QStringLiteral("orvell_rec_") +
                                       QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                       QStringLiteral(".mp4"));
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setVideoCodec(QMediaFormat::VideoCodec::H264);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder.setMediaFormat(format);
        m_recorder.setQuality(QMediaRecorder::NormalQuality);
        m_recorder.setOutputLocation(QUrl::fromLocalFile(m_path));
        m_recorder.record();
        co_await reach(&m_recorder, QMediaRecorder::RecordingState);
    }

    // The file is complete only once the recorder has stopped, so that state is awaited before the
    // file is examined. The camera goes off afterwards, and startRecording() does not switch it on
    // again; open() does.
    QCoro::Task<std::optional<QString>> stopRecording() override
    {
        if (m_recorder.recorderState() != QMediaRecorder::StoppedState) {
            m_recorder.stop();
            co_await reach(&m_recorder, QMediaRecorder::StoppedState);
        }
        if (m_camera)
            m_camera->stop();
        co_return recordedFile(m_recorder, m_path);
    }

    void setPreview(QObject *sink) override
    {
        m_preview = sink;
        // An object that is not a QVideoSink casts to null, which leaves the session without a
        // preview.
        m_session.setVideoSink(qobject_cast<QVideoSink *>(sink));
    }

private:
    QString m_path;
    QAudioInput m_input;
    QMediaRecorder m_recorder;
    std::unique_ptr<QCamera> m_camera;
    QPointer<QObject> m_preview;
    // Declared last and so destroyed first, while the camera, input and recorder it refers to
    // still exist.
    QMediaCaptureSession m_session;
};

} // namespace

NoteDevices qtNoteDevices()
{
    NoteDevices devices;
    devices.voice = [] { return std::make_unique<QtVoice>(); };
    devices.video = [] { return std::make_unique<QtVideo>(); };
    devices.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // The clock starts at the first call and is shared by all NoteDevices made here, so its values
    // are meant for differences, not as a time of day.
    devices.monotonicUs = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        return clock.nsecsElapsed() / 1000;
    };
    devices.tempDir = QDir::tempPath();
    return devices;
}

} // namespace orvell::notes
