#pragma once

// A room on a LiveKit-protocol media server: the signalling link, a publisher connection that
// carries our tracks (we offer) and a subscriber connection that carries everyone else's (the
// server offers), and the roster that maps received streams to participants.

#include "gst/peer_connection.h"
#include "livekit/signal_client.h"
#include "media_engine.h"
#include "rtc/rtc_roster.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace orvell::media::rtc {

// Where the engine's tracks come from and where received sound goes, as GStreamer bin
// descriptions; the tests put generated tones and pictures and a measurable sink here.
struct MediaSources {
    // The output device is where the echo canceller takes its reference from.
    std::function<QString(const AudioCapture &, const std::optional<QString> &output)> microphone;
    std::function<QString(const VideoCapture &)> camera;
    // Empty: the source cannot be captured.
    std::function<QString(const QString &sourceId, const VideoCapture &)> screen;
    // The sink for one received audio track, on an output device (none: the default one).
    std::function<QString(const std::optional<QString> &device)> speaker;
};

class RtcRoom;

class RtcLocalPublication final : public Publication {
public:
    QString sid() const override { return trackSid; }
    TrackKind kind() const override { return trackKind; }
    TrackSource source() const override { return trackSource; }
    bool muted() const override { return isMuted; }
    VideoTrackPtr videoTrack() const override { return video; }
    bool hasTrack() const override { return true; }
    QList<VideoStats> stats() const override { return statistics; }

    QString trackSid;
    QString cid;
    QString localTrackId; // on the publisher connection
    TrackKind trackKind = TrackKind::audio;
    TrackSource trackSource = TrackSource::unknown;
    bool isMuted = false;
    VideoCapture capture; // video only
    VideoTrackPtr video;  // our own picture, as we send it
    QList<VideoStats> statistics;
};

class RtcLocalParticipant final : public LocalParticipant {
public:
    explicit RtcLocalParticipant(RtcRoom &room)
        : m_room(room)
    {}
    QString identity() const override { return m_identity; }
    ConnectionQuality connectionQuality() const override { return m_quality; }
    QList<Publication *> publications() const override;

    QCoro::Task<void> publishMicrophone(AudioCapture capture, AudioPublish publish) override;
    QCoro::Task<void> unpublish(Publication *publication) override;
    QCoro::Task<void> setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<void> setCameraEnabled(bool enabled, VideoCapture capture) override;
    QCoro::Task<void> setScreenShareEnabled(bool enabled, QString sourceId, VideoCapture capture,
                                            ScreenPublish publish) override;
    QCoro::Task<QList<SenderEncoding>> senderEncodings(TrackSource source) override;
    QCoro::Task<void> setSenderEncodings(TrackSource source,
                                         QList<SenderEncoding> encodings) override;

    RtcLocalPublication *find(TrackSource source) const;
    RtcLocalPublication *findSid(const QString &sid) const;

private:
    friend class RtcRoom;
    QCoro::Task<void> publishVideo(TrackSource source, QString description, VideoCapture capture);
    QCoro::Task<void> setMuted(RtcLocalPublication &publication, bool muted);

    RtcRoom &m_room;
    QString m_identity;
    QString m_sid;
    ConnectionQuality m_quality = ConnectionQuality::excellent;
    std::vector<std::unique_ptr<RtcLocalPublication>> m_publications;
    AudioCapture m_audioCapture;
    AudioPublish m_audioPublish;
};

class RtcRoom final : public Room, private PublicationHost {
    Q_OBJECT
public:
    RtcRoom(RoomOptions options, MediaSources sources, std::optional<QString> outputDevice,
            QObject *parent = nullptr);
    ~RtcRoom() override;

    QCoro::Task<void> connectTo(QString url, QString token) override;
    QCoro::Task<void> disconnectFrom() override;
    LocalParticipant *localParticipant() const override;
    QList<Participant *> remoteParticipants() const override { return m_roster.ordered(); }
    QCoro::Task<void> switchActiveDevice(DeviceKind kind, QString deviceId) override;

    // For tests and the benchmark: the connections and the link, once connected.
    gst::PeerConnection *publisher() const { return m_publisher.get(); }
    gst::PeerConnection *subscriber() const { return m_subscriber.get(); }
    livekit::SignalClient &signal() { return m_signal; }
    // Who speaks now, loudest first.
    QStringList activeSpeakers() const { return m_speakers; }
    // How long a step waits for the server (the published track, the first connection).
    void setStepTimeout(std::chrono::milliseconds timeout) { m_stepTimeout = timeout; }
    // Between resume attempts after the link dropped; the tests shorten it.
    void setResumeDelays(QList<std::chrono::milliseconds> delays)
    {
        m_resumeDelays = std::move(delays);
    }

signals:
    // Anything a waiting step may be waiting for happened.
    void progressed();

private:
    friend class RtcLocalParticipant;

    void sendTrackSettings(const RtcPublication &publication) override;
    void applyVolume(const RtcPublication &publication) override;
    VideoTrackPtr videoFor(const QString &remoteTrackId) override;

    std::unique_ptr<gst::PeerConnection> makeConnection(bool subscriber);
    void wireSignal();
    void wireConnection(gst::PeerConnection &pc, ::livekit::SignalTarget target);
    void announce(const std::vector<RosterEvent> &events);
    void negotiatePublisher();
    QCoro::Task<void> offerPublisher();
    QCoro::Task<void> answerSubscriber();
    void onAnswer(const ::livekit::SessionDescription &answer);
    void onTrickle(const ::livekit::TrickleRequest &trickle);
    void onParticipants(const ::livekit::ParticipantUpdate &update);
    void onSpeakers(const ::livekit::SpeakersChanged &speakers);
    void onQuality(const ::livekit::ConnectionQualityUpdate &update);
    void onLeave(const ::livekit::LeaveRequest &leave);
    void onLinkClosed(bool requested);
    QCoro::Task<void> resume();
    QCoro::Task<void> refreshStats();
    void finish(DisconnectReason reason);
    void teardown();
    // Waits until `done` holds, the room closes or the step times out (then throws `what`).
    QCoro::Task<void> waitFor(std::function<bool()> done, QString what);
    // The track the server assigned to our add-track request.
    QCoro::Task<::livekit::TrackInfo> addTrack(::livekit::AddTrackRequest request);

    RoomOptions m_options;
    MediaSources m_sources;
    std::optional<QString> m_output;
    std::optional<QString> m_input;
    std::optional<QString> m_camera;
    livekit::SignalClient m_signal;
    std::unique_ptr<gst::PeerConnection> m_publisher;
    std::unique_ptr<gst::PeerConnection> m_subscriber;
    QList<gst::IceServer> m_iceServers;
    std::unique_ptr<RtcLocalParticipant> m_local;
    Roster m_roster{this};
    QHash<QString, ::livekit::TrackInfo> m_published; // by cid, from the server
    bool m_subscriberPrimary = false;
    bool m_connected = false;
    bool m_closed = false;
    bool m_resuming = false;
    // Publisher negotiation: one offer out at a time; a change meanwhile asks for another.
    bool m_offerOut = false;
    bool m_offerAgain = false;
    // Subscriber offers from the server, answered in order.
    std::deque<::livekit::SessionDescription> m_offers;
    bool m_answering = false;
    QStringList m_speakers; // identities, loudest first
    // Received packets and losses at the last statistics round.
    qint64 m_lastPackets = 0;
    qint64 m_lastLost = 0;
    QTimer m_statsTimer;
    std::chrono::milliseconds m_stepTimeout{15'000};
    QList<std::chrono::milliseconds> m_resumeDelays{std::chrono::milliseconds(500),
                                                    std::chrono::milliseconds(1'500),
                                                    std::chrono::milliseconds(4'000)};
    // Every async step holds this; a step that resumes after the room went away finds it false.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orvell::media::rtc
