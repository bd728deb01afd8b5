#include "qt_note_devices.h"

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
    QPointer<QMediaRecorder> guard(recorder);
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

std::optional<QString> recordedFile(const QMediaRecorder &recorder, const QString &asked)
{
    const QString actual = recorder.actualLocation().toLocalFile();
    const QString file = actual.isEmpty() ? asked : actual;
    return QFile::exists(file) && QFileInfo(file).size() > 0 ? std::optional(file) : std::nullopt;
}

class QtVoice final : public VoiceSource {
public:
    bool permitted() const override { return !QMediaDevices::audioInputs().isEmpty(); }
    bool aacSupported() const override
    {
        QMediaFormat mp4(QMediaFormat::MPEG4);
        return mp4.supportedAudioCodecs(QMediaFormat::Encode)
            .contains(QMediaFormat::AudioCodec::AAC);
    }

    QCoro::Task<void> start(QString path, bool aac) override
    {
        m_path = path;
        m_session.setAudioInput(&m_input);
        m_session.setRecorder(&m_recorder);
        QMediaFormat format(aac ? QMediaFormat::MPEG4 : QMediaFormat::Wave);
        format.setAudioCodec(aac ? QMediaFormat::AudioCodec::AAC : QMediaFormat::AudioCodec::Wave);
        m_recorder.setMediaFormat(format);
        m_recorder.setAudioSampleRate(aac ? 44'100 : 16'000);
        m_recorder.setAudioChannelCount(1);
        if (aac)
            m_recorder.setAudioBitRate(96'000);
        m_recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        m_recorder.setOutputLocation(QUrl::fromLocalFile(path));
        m_recorder.record();
        co_await reach(&m_recorder, QMediaRecorder::RecordingState);
        startLevels();
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        m_levels.reset();
        if (m_recorder.recorderState() != QMediaRecorder::StoppedState) {
            m_recorder.stop();
            co_await reach(&m_recorder, QMediaRecorder::StoppedState);
        }
        co_return recordedFile(m_recorder, m_path);
    }

private:
    // A second, plain reader of the same microphone: the recorder reports no levels.
    void startLevels()
    {
        QAudioFormat format;
        format.setSampleRate(16'000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        m_levels = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), format);
        QIODevice *io = m_levels->start();
        if (!io)
            return;
        QObject::connect(io, &QIODevice::readyRead, io, [this, io] {
            m_pcm += io->readAll();
            // 80 ms windows of 16 kHz mono 16-bit samples.
            constexpr qsizetype window = 16'000 * 80 / 1000 * 2;
            while (m_pcm.size() >= window) {
                if (onLevel)
                    onLevel(
                        dbfsOf(reinterpret_cast<const qint16 *>(m_pcm.constData()), window / 2));
                m_pcm.remove(0, window);
            }
        });
    }

    QString m_path;
    QAudioInput m_input;
    QMediaRecorder m_recorder;
    std::unique_ptr<QAudioSource> m_levels;
    QByteArray m_pcm;
    // Last, so it goes first and never points at a device already gone.
    QMediaCaptureSession m_session;
};

class QtVideo final : public VideoSource {
public:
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
        m_session.setVideoSink(qobject_cast<QVideoSink *>(sink));
    }

private:
    QString m_path;
    QAudioInput m_input;
    QMediaRecorder m_recorder;
    std::unique_ptr<QCamera> m_camera;
    QPointer<QObject> m_preview;
    QMediaCaptureSession m_session;
};

} // namespace

NoteDevices qtNoteDevices()
{
    NoteDevices devices;
    devices.voice = [] { return std::make_unique<QtVoice>(); };
    devices.video = [] { return std::make_unique<QtVideo>(); };
    devices.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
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
