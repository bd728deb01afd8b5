#pragma once

// An engine without a media server: rooms connect at once and hold only what the caller puts
// in them. The client uses it until a real engine is built in; tests drive every step and event
// of it and read what was asked of it.

#include "media_engine.h"

#include <QPointer>
#include <QTimer>
#include <QVideoSink>
#include <functional>
#include <vector>

namespace orvell::media {

// How an awaited step of the fake ends: at once, with an error, or when the test says so.
class FakeStep : public QObject {
    Q_OBJECT
public:
    enum class Mode { pass, fail, hold };
    Mode mode = Mode::pass;
    QString error = QStringLiteral("сбой");

    QCoro::Task<void> run();
    // Ends every held run; with an error when `fail` is set.
    void release(bool fail = false);
    int held() const { return m_held; }

signals:
    void released(bool fail);

private:
    int m_held = 0;
};

// A moving test picture (a bar sweeping across, the label and a frame count), fed to every
// attached sink at 15 frames a second; the timer runs only while a sink is attached.
class FakeVideoTrack final : public QObject, public VideoTrack {
    Q_OBJECT
public:
    explicit FakeVideoTrack(QString label);
    void attach(QVideoSink *sink) override;
    void detach(QVideoSink *sink) override;
    int sinks() const;
    int frames() const { return m_frame; }
    QString label;

private:
    void paint();
    QList<QPointer<QVideoSink>> m_sinks;
    QTimer m_timer;
    int m_frame = 0;
};

class FakePublication final : public Publication {
public:
    FakePublication(QString sid, TrackKind kind, TrackSource source, bool withTrack);
    QString sid() const override { return m_sid; }
    TrackKind kind() const override { return m_kind; }
    TrackSource source() const override { return m_source; }
    bool muted() const override { return isMuted; }
    VideoTrackPtr videoTrack() const override { return track; }
    bool hasTrack() const override { return hasAnyTrack; }
    bool subscribeAllowed() const override { return allowed; }
    void setEnabled(bool on) override { enabled = on; }
    void setVideoQuality(VideoQuality q) override { quality = q; }
    void setVolume(double v) override;
    QList<VideoStats> stats() const override { return statistics; }

    bool isMuted = false;
    bool allowed = true;
    bool hasAnyTrack = false;
    VideoTrackPtr track;
    std::optional<bool> enabled;
    std::optional<VideoQuality> quality;
    std::optional<double> volume;
    bool volumeFails = false;
    QList<VideoStats> statistics;

private:
    QString m_sid;
    TrackKind m_kind;
    TrackSource m_source;
};

class FakeParticipant : public Participant {
public:
    explicit FakeParticipant(QString identity)
        : m_identity(std::move(identity))
    {}
    QString identity() const override { return m_identity; }
    ConnectionQuality connectionQuality() const override { return quality; }
    QList<Publication *> publications() const override;
    FakePublication *add(TrackKind kind, TrackSource source, bool withTrack = true);
    void remove(Publication *publication);

    ConnectionQuality quality = ConnectionQuality::good;
    std::vector<std::unique_ptr<FakePublication>> owned;

private:
    QString m_identity;
    int m_next = 0;
};

class FakeRoom;

class FakeLocalParticipant final : public LocalParticipant {
public:
    FakeLocalParticipant(FakeRoom &room, QString identity);
    QString identity() const override { return m_self.identity(); }
    ConnectionQuality connectionQuality() const override { return m_self.quality; }
    QList<Publication *> publications() const override { return m_self.publications(); }

    QCoro::Task<void> publishMicrophone(AudioCapture capture, AudioPublish publish) override;
    QCoro::Task<void> unpublish(Publication *publication) override;
    QCoro::Task<void> setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<void> setCameraEnabled(bool enabled, VideoCapture capture) override;
    QCoro::Task<void> setScreenShareEnabled(bool enabled, QString sourceId, VideoCapture capture,
                                            ScreenPublish publish) override;
    QCoro::Task<QList<SenderEncoding>> senderEncodings(TrackSource source) override;
    QCoro::Task<void> setSenderEncodings(TrackSource source,
                                         QList<SenderEncoding> encodings) override;

    FakeParticipant &self() { return m_self; }
    std::optional<bool> micEnabled;
    // What the last screen share was published with.
    std::optional<VideoCapture> screenCapture;
    std::optional<ScreenPublish> screenPublish;
    // The screen track's encodings as a simulcast sender holds them: the two layers scaled
    // down, then the full-quality one.
    QList<SenderEncoding> defaultScreenEncodings{
        {2.0, {}, {}}, {1.5, {}, {}}, {std::nullopt, {}, {}}};
    QList<SenderEncoding> screenEncodings;

private:
    FakePublication *find(TrackSource source) const;
    FakeRoom &m_room;
    FakeParticipant m_self;
};

class FakeEngine;

class FakeRoom final : public Room {
    Q_OBJECT
public:
    FakeRoom(FakeEngine &engine, RoomOptions options);
    ~FakeRoom() override;

    QCoro::Task<void> connectTo(QString url, QString token) override;
    QCoro::Task<void> disconnectFrom() override;
    LocalParticipant *localParticipant() const override { return m_local.get(); }
    QList<Participant *> remoteParticipants() const override;
    QCoro::Task<void> switchActiveDevice(DeviceKind kind, QString deviceId) override;

    FakeParticipant *addRemote(const QString &identity);
    FakeLocalParticipant *local() const { return m_local.get(); }
    const RoomOptions &options() const { return m_options; }
    bool connected() const { return m_connected; }
    // Null once the engine is gone (a room may outlive it while its release is queued).
    FakeEngine *engine() const { return m_engine; }
    void forgetEngine() { m_engine = nullptr; }
    void log(const QString &entry);

private:
    FakeEngine *m_engine;
    RoomOptions m_options;
    std::unique_ptr<FakeLocalParticipant> m_local;
    std::vector<std::unique_ptr<FakeParticipant>> m_remotes;
    bool m_connected = false;
};

// Two screens and two windows with painted thumbnails unless a test sets its own.
class FakeDesktopCapture final : public DesktopCapture {
    Q_OBJECT
public:
    FakeDesktopCapture();
    QCoro::Task<QList<CaptureSource>> sources(CaptureKind kind, QSize thumbnailSize) override;
    // Repaints a source's thumbnail and reports it.
    void touch(const QString &id);

    FakeStep listing;
    QList<CaptureSource> screens;
    QList<CaptureSource> windows;
    QSize asked;
    static QImage picture(const QString &name, QSize size, int shade = 0);

private:
    int m_shade = 0;
};

class FakeEngine final : public MediaEngine {
public:
    FakeEngine() = default;
    ~FakeEngine() override;
    FakeEngine(const FakeEngine &) = delete;
    FakeEngine &operator=(const FakeEngine &) = delete;
    std::unique_ptr<Room> createRoom(const RoomOptions &options) override;
    QCoro::Task<QList<Device>> devices(DeviceKind kind) override;
    QCoro::Task<void> selectDefaultOutput(QString deviceId) override;
    DesktopCapture *desktopCapture() override { return &capture; }
    QCoro::Task<VideoTrackPtr> cameraPreview(std::optional<QString> deviceId) override;

    // The steps a test may hold or fail.
    FakeStep connect;
    FakeStep publishMic;
    FakeStep camera;
    FakeStep screen;
    FakeStep tuneSender;
    FakeDesktopCapture capture;
    // Identity of the local participant in new rooms.
    QString localIdentity = QStringLiteral("0");
    QList<Device> audioInputs{{QStringLiteral("mic-1"), QStringLiteral("Микрофон")}};
    QList<Device> audioOutputs{{QStringLiteral("out-1"), QStringLiteral("Динамики")}};
    QList<Device> videoInputs{{QStringLiteral("cam-1"), QStringLiteral("Камера")}};
    // Every call, in order: "connect <url> <token>", "mic on", "disconnect", ...
    QStringList calls;
    // Rooms made so far; gone ones read as null.
    QList<QPointer<FakeRoom>> rooms;
    FakeRoom *lastRoom() const { return rooms.isEmpty() ? nullptr : rooms.last().data(); }
};

} // namespace orvell::media
