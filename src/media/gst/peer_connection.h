#pragma once

// One WebRTC peer connection: a GStreamer pipeline around a single webrtcbin, with local tracks
// (encoded from a source description or forwarded from another connection's remote track) and
// remote tracks (decoded into a chosen audio sink, a level meter and attached video sinks).
// The object lives on one thread with a Qt event loop; everything it emits arrives there, however
// GStreamer's own threads produced it.

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QVideoSink;

namespace orvell::media::gst {

namespace detail {
struct PeerCore;
struct LocalTrack;
struct RemoteTrack;
class PromiseAwaiter;
struct Callbacks;
} // namespace detail

enum class SdpType { offer, answer };
enum class MediaKind { audio, video };
// The W3C peer connection states.
enum class ConnectionState { initial, connecting, connected, disconnected, failed, closed };

// A negotiation step the connection refused: malformed SDP, wrong signalling state, or the
// connection went away while the step was under way.
class NegotiationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct IceServer {
    QStringList urls; // stun:host:port, turn:host:port?transport=udp, turns:…
    QString username;
    QString credential;
};

struct PeerConfig {
    QList<IceServer> iceServers;
    // Where decoded remote audio goes, as a GStreamer bin description fed with raw audio.
    QString audioSink = QStringLiteral("autoaudiosink");
    // Jitter buffer depth of received streams.
    int latencyMs = 200;
    // A relay that only forwards video need not decode it; its tracks then take no video sinks.
    bool decodeVideo = true;
};

// The msid a local track carries in our SDP; empty parts are generated.
struct TrackLabel {
    QString streamId;
    QString trackId;
};

struct VideoEncoding {
    int maxBitrate = 1'700'000; // bit/s
    int fps = 30;
    std::optional<int> width; // scaled to this size when set
    std::optional<int> height;
};

struct LocalTrackInfo {
    QString id; // ours, stable for the track's life
    MediaKind kind = MediaKind::audio;
    QString mid; // empty until a description carrying the track was set
    QString streamId;
    QString trackId;
    bool muted = false;
    bool forwarded = false;
};

struct RemoteTrackInfo {
    QString id; // ours, stable for the track's life on this connection
    MediaKind kind = MediaKind::audio;
    QString mid;
    QString streamId; // from the remote SDP's msid; empty when it carried none
    QString trackId;
    QString codec; // RTP encoding name: OPUS, VP8, H264, VP9
};

// Figures of one RTP stream from webrtcbin's statistics.
struct RtpStats {
    bool outbound = false;
    quint32 ssrc = 0;
    QString localTrackId; // outbound streams of our own tracks
    qint64 bytes = 0;     // sent or received
    qint64 packets = 0;
    qint64 packetsLost = 0; // received side: lost on the way to us; sent side: as the peer reports
};

class PeerConnection : public QObject {
    Q_OBJECT
public:
    // Audio levels at or below this are silence (no signal, or none for a while).
    static constexpr double silenceDb = -127.0;

    explicit PeerConnection(PeerConfig config = {}, QObject *parent = nullptr);
    ~PeerConnection() override;

    // False when GStreamer or its WebRTC elements are missing; every call then fails cleanly.
    bool isValid() const;

    // Negotiation. Each creating call also sets the description as the local one and returns
    // its SDP text. Failures throw NegotiationError.
    QCoro::Task<QString> createOffer();
    QCoro::Task<QString> createAnswer();
    QCoro::Task<void> setRemoteDescription(SdpType type, QString sdp);
    // A remote candidate ("candidate:…"); held back until a remote description is set.
    void addIceCandidate(int mLineIndex, const QString &candidate);
    QString localDescription() const;
    QString remoteDescription() const;
    ConnectionState connectionState() const;

    // Local tracks. The source description is a GStreamer bin description producing raw audio
    // or video, e.g. "pulsesrc device=… ! webrtcdsp" or "videotestsrc is-live=true". Returns the
    // track's id, or an empty string when the description does not build.
    // With `dtx`, silence is sent as rare comfort-noise frames instead of full ones.
    QString addAudioTrack(const QString &sourceDescription, TrackLabel label = {},
                          int bitrate = 64'000, bool dtx = false);
    QString addVideoTrack(const QString &sourceDescription, VideoEncoding encoding = {},
                          TrackLabel label = {});
    // Sends another connection's remote track as our own, without decoding: its depayloaded
    // frames are payloaded again here. The source may go away first; the track then falls silent.
    QString addForwardedTrack(PeerConnection &source, const QString &remoteTrackId,
                              TrackLabel label = {});
    // Muted audio sends silence and muted video black frames, so the RTP stream stays alive.
    bool setTrackMuted(const QString &localTrackId, bool muted);
    bool setVideoEncoding(const QString &localTrackId, const VideoEncoding &encoding);
    // Stops sending; the transceiver goes inactive at the next negotiation.
    bool removeTrack(const QString &localTrackId);
    QList<LocalTrackInfo> localTracks() const;
    std::optional<LocalTrackInfo> localTrack(const QString &localTrackId) const;

    // Remote tracks.
    // Where decoded audio of remote tracks that arrive from now on goes (see PeerConfig).
    void setAudioSink(const QString &description);
    QList<RemoteTrackInfo> remoteTracks() const;
    std::optional<RemoteTrackInfo> remoteTrack(const QString &remoteTrackId) const;
    // 0 silences, 1 is unchanged, up to 2 amplifies.
    bool setTrackVolume(const QString &remoteTrackId, double volume);
    // The last measured RMS and peak of a remote audio track in dB (silenceDb when none lately).
    double audioRmsDb(const QString &remoteTrackId) const;
    double audioPeakDb(const QString &remoteTrackId) const;
    // Decoded frames of a remote video track, or the picture a local one sends (before encoding),
    // go to every attached sink, on this object's thread.
    bool attachVideoSink(const QString &trackId, QVideoSink *sink);
    void detachVideoSink(const QString &trackId, QVideoSink *sink);

    // Data channels, such as the signalling protocol's "_reliable" and "_lossy" ones. A channel
    // created before an offer is part of it; the peer's channels appear on their own. Messages
    // sent before the channel opened are refused (false).
    bool createDataChannel(const QString &label, bool reliable = true);
    bool sendData(const QString &label, const QByteArray &data);
    QStringList openDataChannels() const;

    QCoro::Task<QList<RtpStats>> stats();

signals:
    void iceCandidate(int mLineIndex, const QString &candidate);
    // webrtcbin's, and ours when an offer went out before a track's source was known.
    void negotiationNeeded();
    void connectionStateChanged(orvell::media::gst::ConnectionState state);
    void remoteTrackAdded(const orvell::media::gst::RemoteTrackInfo &track);
    void remoteTrackRemoved(const QString &remoteTrackId);
    void audioLevel(const QString &remoteTrackId, double rmsDb, double peakDb);
    void dataChannelOpened(const QString &label);
    void dataChannelClosed(const QString &label);
    void dataReceived(const QString &label, const QByteArray &data);
    // A pipeline error or warning; never fatal to the object.
    void errorOccurred(const QString &message);

private:
    friend struct detail::Callbacks;
    using Core = detail::PeerCore;
    using LocalTrack = detail::LocalTrack;
    using RemoteTrack = detail::RemoteTrack;
    using PromiseAwaiter = detail::PromiseAwaiter;

    PromiseAwaiter runPromise(const char *what, std::function<void(void *promise)> emit);
    QCoro::Task<QString> createDescription(SdpType type);
    // Emits negotiationNeeded once every local track's source is known (within 10 s).
    void watchForSources();
    void flushPendingCandidates();
    void refreshMids();
    QString addLocalTrack(MediaKind kind, const QString &description, TrackLabel label,
                          bool forwarded);
    void onRemotePad(std::shared_ptr<RemoteTrack> track);
    void onRemotePadGone(void *pad);
    void onLevel(const QString &elementName, double rmsDb, double peakDb);
    void onStateNotify();
    void onDataChannel(void *channel, bool open);

    std::shared_ptr<Core> core_;
    std::vector<std::shared_ptr<LocalTrack>> localTracks_;
    std::vector<std::shared_ptr<RemoteTrack>> remoteTracks_;
    // Ours and the peer's, each holding a reference; keyed by the channel object.
    QHash<void *, QString> dataChannels_;
    QSet<void *> openChannels_;
    QList<std::pair<int, QString>> pendingCandidates_;
    bool haveRemoteDescription_ = false;
    ConnectionState state_ = ConnectionState::initial;
    // Every local track gets a payload type of its own, never reused on this connection: it is how
    // our SDP rewriting finds a track's m-line and how the peer tells bundled streams apart.
    int payloadTypesUsed_ = 0;
    int nextPayloadType() const;
    int nextTrackNumber_ = 1;
};

} // namespace orvell::media::gst
