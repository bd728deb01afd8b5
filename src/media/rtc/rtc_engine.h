#pragma once

// The real engine: rooms on a LiveKit-protocol media server over GStreamer's WebRTC, sound
// through the desktop's sound server, cameras through Video4Linux and screens and windows
// through X11.

#include "media_engine.h"
#include "rtc/rtc_room.h"

#include <QPointer>
#include <QVideoSink>
#include <memory>

namespace orvell::media::rtc {

// A device id goes into a pipeline description: only the characters the sound server and
// Video4Linux use in theirs pass, so a stored setting cannot add elements or properties.
bool isSafeDeviceId(const QString &id);

// The sources and sinks of the desktop: PulseAudio, Video4Linux and X11 capture.
MediaSources desktopSources();

// Which part of the X11 display a capture source id names; empty when it names none.
QString x11CaptureDescription(const QString &sourceId);

// A raw-video pipeline shown in views: the camera preview.
class PipelineVideo final : public QObject, public VideoTrack {
    Q_OBJECT
public:
    // `description` produces raw video; it runs until the object goes.
    explicit PipelineVideo(const QString &description);
    ~PipelineVideo() override;
    bool isRunning() const { return m_pipeline != nullptr; }
    void attach(QVideoSink *sink) override;
    void detach(QVideoSink *sink) override;

    // Between the streaming thread, which keeps the newest frame, and this object's thread.
    struct Shared;
    void deliver();

private:
    void *m_pipeline = nullptr; // GstElement
    std::shared_ptr<Shared> m_shared;
    QList<QPointer<QVideoSink>> m_sinks;
};

class X11Capture final : public DesktopCapture {
    Q_OBJECT
public:
    using DesktopCapture::DesktopCapture;
    QCoro::Task<QList<CaptureSource>> sources(CaptureKind kind, QSize thumbnailSize) override;
};

class RtcEngine final : public MediaEngine {
public:
    explicit RtcEngine(MediaSources sources = desktopSources());
    std::unique_ptr<Room> createRoom(const RoomOptions &options) override;
    QCoro::Task<QList<Device>> devices(DeviceKind kind) override;
    QCoro::Task<void> selectDefaultOutput(QString deviceId) override;
    DesktopCapture *desktopCapture() override { return &m_capture; }
    QCoro::Task<VideoTrackPtr> cameraPreview(std::optional<QString> deviceId) override;

private:
    MediaSources m_sources;
    std::optional<QString> m_output;
    X11Capture m_capture;
};

} // namespace orvell::media::rtc
