#pragma once

// What the voice controller needs from a client of a selective forwarding media server: rooms,
// the local participant's tracks, remote participants and their publications, and the events
// of a live room. Engines implement it; the controller knows nothing else about them.

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QVideoSink;

namespace orvell::media {

enum class ConnectionQuality { excellent, good, poor, lost, unknown };
// The server's receive layers, lowest first.
enum class VideoQuality { low, medium, high };
enum class TrackSource { microphone, camera, screenShare, screenShareAudio, unknown };
enum class TrackKind { audio, video };
enum class DisconnectReason {
    clientInitiated,
    serverShutdown,
    participantRemoved,
    roomDeleted,
    connectionLost,
    other
};
enum class DeviceKind { audioInput, audioOutput, videoInput };

struct Device {
    QString id;
    QString label;
    bool operator==(const Device &) const = default;
};

struct VideoCapture {
    int width = 1280;
    int height = 720;
    int fps = 30;
    int maxBitrate = 1'700'000;
    std::optional<QString> deviceId;
    bool captureSystemAudio = false; // screen shares only
    bool operator==(const VideoCapture &) const = default;
};

struct AudioCapture {
    std::optional<QString> deviceId;
    bool noiseSuppression = true;
    bool echoCancellation = true;
    bool autoGainControl = true;
    bool highPassFilter = true;
    bool typingNoiseDetection = true;
    bool operator==(const AudioCapture &) const = default;
};

struct AudioPublish {
    int maxBitrate = 64'000;
    bool dtx = true;
    bool red = true;
    bool preConnectBuffer = false;
    bool operator==(const AudioPublish &) const = default;
};

struct VideoPublish {
    QString codec = QStringLiteral("h264");
    bool simulcast = true;
    QString backupCodec = QStringLiteral("vp8");
    bool backupSimulcast = true;
    bool operator==(const VideoPublish &) const = default;
};

// What the sender gives up first when the link or the encoder cannot keep up.
enum class Degradation { maintainResolution, balanced, maintainFramerate };

// One lower-quality copy of a screen share for viewers who ask for less.
struct VideoLayer {
    int width = 0;
    int height = 0;
    int fps = 0;
    int maxBitrate = 0; // bit/s
    bool operator==(const VideoLayer &) const = default;
};

struct ScreenPublish {
    QString codec = QStringLiteral("h264");
    bool simulcast = true;
    QList<VideoLayer> layers;
    std::optional<QString> backupCodec;
    Degradation degradation = Degradation::balanced;
    bool operator==(const ScreenPublish &) const = default;
};

// One RTP encoding of a published track as the sender holds it; unset fields are the stack's.
struct SenderEncoding {
    std::optional<double> scaleResolutionDownBy;
    std::optional<int> maxFramerate;
    std::optional<int> maxBitrate; // bit/s
    bool operator==(const SenderEncoding &) const = default;
};

struct RoomOptions {
    VideoCapture camera;
    VideoCapture screen{1920, 1080, 15, 2'500'000, std::nullopt, false};
    AudioCapture audioCapture;
    AudioPublish audioPublish;
    VideoPublish videoPublish;
    bool adaptiveStream = false;
    bool dynacast = true;
};

// Sender or receiver figures of one video stream; what the engine does not know stays empty.
struct VideoStats {
    std::optional<int> width;
    std::optional<int> height;
    std::optional<double> fps;
    std::optional<qint64> bytes; // sent or received so far
    std::optional<qint64> framesSent;
    std::optional<QString> qualityLimitation;
    std::optional<QString> encoder;
    std::optional<qint64> framesDecoded;
    std::optional<qint64> framesDropped;
    std::optional<qint64> packetsLost;
    std::optional<QString> codec; // MIME type
    std::optional<QString> decoder;
};

// A video that a view can draw. Engines subclass it with what their renderer needs; a view
// attaches the sink it draws from and detaches it before the sink goes away.
class VideoTrack {
public:
    virtual ~VideoTrack() = default;
    virtual void attach(QVideoSink *sink) { (void)sink; }
    virtual void detach(QVideoSink *sink) { (void)sink; }
};
using VideoTrackPtr = std::shared_ptr<VideoTrack>;

class Publication {
public:
    virtual ~Publication() = default;
    virtual QString sid() const = 0;
    virtual TrackKind kind() const = 0;
    virtual TrackSource source() const = 0;
    virtual bool muted() const = 0;
    // Null until subscribed (remote) or published (local).
    virtual VideoTrackPtr videoTrack() const = 0;
    virtual bool hasTrack() const = 0;
    // Remote only: whether the sender lets us subscribe, and what we ask of the server.
    virtual bool subscribeAllowed() const { return true; }
    virtual void setEnabled(bool) {}
    virtual void setVideoQuality(VideoQuality) {}
    virtual void setVolume(double) {}
    // Per-encoding sender figures (local) or the receiver's figures (remote, one entry).
    virtual QList<VideoStats> stats() const { return {}; }
};

class Participant {
public:
    virtual ~Participant() = default;
    virtual QString identity() const = 0;
    virtual ConnectionQuality connectionQuality() const = 0;
    virtual QList<Publication *> publications() const = 0;
};

class LocalParticipant : public Participant {
public:
    virtual QCoro::Task<void> publishMicrophone(AudioCapture capture, AudioPublish publish) = 0;
    virtual QCoro::Task<void> unpublish(Publication *publication) = 0;
    virtual QCoro::Task<void> setMicrophoneEnabled(bool enabled) = 0;
    virtual QCoro::Task<void> setCameraEnabled(bool enabled, VideoCapture capture) = 0;
    // Publishing with `publish`; switching off ignores the rest.
    virtual QCoro::Task<void> setScreenShareEnabled(bool enabled, QString sourceId,
                                                    VideoCapture capture,
                                                    ScreenPublish publish) = 0;
    // The RTP encodings of the published track of this source, and new values for them.
    virtual QCoro::Task<QList<SenderEncoding>> senderEncodings(TrackSource source) = 0;
    virtual QCoro::Task<void> setSenderEncodings(TrackSource source,
                                                 QList<SenderEncoding> encodings) = 0;
};

// One connection to a media-server room. Events arrive as signals on the UI thread.
class Room : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<void> connectTo(QString url, QString token) = 0;
    virtual QCoro::Task<void> disconnectFrom() = 0;
    // Null before connecting.
    virtual LocalParticipant *localParticipant() const = 0;
    // In the room's order.
    virtual QList<Participant *> remoteParticipants() const = 0;
    virtual QCoro::Task<void> switchActiveDevice(DeviceKind kind, QString deviceId) = 0;

signals:
    void activeSpeakersChanged(const QStringList &identities);
    void trackSubscribed(orvell::media::Participant *participant,
                         orvell::media::Publication *publication);
    void trackUnsubscribed(orvell::media::Participant *participant);
    void trackMuted(orvell::media::Participant *participant);
    void trackUnmuted(orvell::media::Participant *participant);
    void localTrackPublished(orvell::media::TrackSource source);
    void localTrackUnpublished(orvell::media::TrackSource source);
    void connectionQualityChanged(orvell::media::Participant *participant);
    void participantDisconnected(orvell::media::Participant *participant);
    void reconnecting();
    void reconnected();
    void disconnected(orvell::media::DisconnectReason reason);
};

enum class CaptureKind { screens, windows };

// A screen or window that can be shared. The size is its pixel size when the system tells it.
struct CaptureSource {
    QString id;
    QString name;
    QImage thumbnail; // null: none
    QSize size;       // invalid: unknown
};

// The screens and windows of the desktop, for the share picker.
class DesktopCapture : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<QList<CaptureSource>> sources(CaptureKind kind, QSize thumbnailSize) = 0;

signals:
    // A listed source's picture changed (a window repainted); the image is at the asked size.
    void thumbnailChanged(const QString &id, const QImage &thumbnail);
};

class MediaEngine {
public:
    virtual ~MediaEngine() = default;
    virtual std::unique_ptr<Room> createRoom(const RoomOptions &options) = 0;
    virtual QCoro::Task<QList<Device>> devices(DeviceKind kind) = 0;
    // The process-wide audio output, for when no room exists.
    virtual QCoro::Task<void> selectDefaultOutput(QString deviceId) = 0;
    // Lives as long as the engine.
    virtual DesktopCapture *desktopCapture() = 0;
    // The camera alone, outside any room, for the settings' preview; it runs while the track
    // lives. No device: the default one.
    virtual QCoro::Task<VideoTrackPtr> cameraPreview(std::optional<QString> deviceId) = 0;
};

} // namespace orvell::media
