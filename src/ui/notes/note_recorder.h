#pragma once

// Records voice and video notes: press-and-hold, slide to cancel or lock, the limits, the live
// levels. The microphone, the camera and the clock come from outside, so tests drive fakes.

#include "note_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace orvell::notes {

// The microphone side of a voice note.
class VoiceSource {
public:
    virtual ~VoiceSource() = default;
    virtual bool permitted() const = 0;
    virtual bool aacSupported() const = 0;
    // Starts writing the file; throws with the reason.
    virtual QCoro::Task<void> start(QString path, bool aac) = 0;
    // The file written, or none when nothing usable came out.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Reports in dBFS every 80 ms while recording.
    std::function<void(double)> onLevel;
};

// The camera side of a video note.
class VideoSource {
public:
    virtual ~VideoSource() = default;
    // Picks the front camera or the first one and makes it ready; throws with the reason
    // ("камера не найдена" without any).
    virtual QCoro::Task<void> open() = 0;
    virtual QCoro::Task<void> startRecording() = 0;
    virtual QCoro::Task<std::optional<QString>> stopRecording() = 0;
    // The preview's picture, for the view; null before open().
    virtual void setPreview(QObject *sink) { (void)sink; }
};

struct NoteDevices {
    std::function<std::unique_ptr<VoiceSource>()> voice;
    std::function<std::unique_ptr<VideoSource>()> video;
    // Wall time in ms since the epoch (file names) and a monotonic clock in µs (the stopwatch).
    std::function<qint64()> nowMs;
    std::function<qint64()> monotonicUs;
    QString tempDir;
};

class NoteRecorder : public QObject {
    Q_OBJECT
    // "voice" or "video".
    Q_PROPERTY(QString modeName READ modeName NOTIFY changed)
    // "idle", "starting" or "recording".
    Q_PROPERTY(QString stateName READ stateName NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(double dragX READ dragX NOTIFY changed)
    Q_PROPERTY(double dragY READ dragY NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    // Elapsed ÷ the mode's limit.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(bool cameraReady READ cameraReady NOTIFY changed)
public:
    explicit NoteRecorder(NoteDevices devices, QObject *parent = nullptr);
    ~NoteRecorder() override;

    NoteMode mode() const { return m_mode; }
    RecState state() const { return m_state; }
    bool locked() const { return m_locked; }
    QPointF dragOffset() const { return m_drag; }
    const QList<double> &levels() const { return m_levels; }
    qint64 elapsedUs() const;
    bool cameraReady() const { return m_video != nullptr && m_cameraReady; }
    VideoSource *video() const { return m_video.get(); }

    QString modeName() const
    {
        return m_mode == NoteMode::video ? QStringLiteral("video") : QStringLiteral("voice");
    }
    QString stateName() const;
    bool busy() const { return m_state != RecState::idle; }
    double dragX() const { return m_drag.x(); }
    double dragY() const { return m_drag.y(); }
    QString timeText() const { return recordingTime(m_state, elapsedUs() / 1000); }
    double progress() const;
    QString tooltip() const { return recordTooltip(m_mode, m_state, m_locked); }

    Q_INVOKABLE void start();
    Q_INVOKABLE void release();
    Q_INVOKABLE void finish();
    Q_INVOKABLE void cancel();
    void drag(QPointF offset);
    Q_INVOKABLE void drag(double x, double y) { drag(QPointF(x, y)); }
    Q_INVOKABLE void toggleMode();
    // Shows the camera's picture in this sink (a VideoOutput's videoSink) while recording.
    Q_INVOKABLE void attachPreview(QObject *sink);
    // The composer goes: whatever is being recorded is dropped and nothing is reported.
    void dispose();
    // One beat of the 100 ms ticker; public so tests can step a fake clock.
    void tick();

    // The mode new recorders start in: the last one chosen anywhere in the process.
    static NoteMode rememberedMode();
    static void setRememberedMode(NoteMode mode);

signals:
    void changed();
    // A finished recording for the composer to send.
    void noteReady(const QString &file, orvell::notes::NoteMode mode);
    void message(const QString &text);

private:
    QCoro::Task<void> run(quint64 generation);
    QCoro::Task<void> complete();
    QCoro::Task<void> discard();
    // Stops whatever records and hands back its file.
    QCoro::Task<std::optional<QString>> stopDevices();
    void releaseDevices();
    void notify();

    NoteDevices m_devices;
    NoteMode m_mode;
    RecState m_state = RecState::idle;
    bool m_locked = false;
    QPointF m_drag;
    QList<double> m_levels;
    std::unique_ptr<VoiceSource> m_voice;
    std::unique_ptr<VideoSource> m_video;
    bool m_cameraReady = false;
    QPointer<QObject> m_previewSink;
    std::optional<QString> m_voicePath;
    qint64 m_startedUs = 0;
    QTimer m_ticker;
    bool m_releasePending = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
};

} // namespace orvell::notes
