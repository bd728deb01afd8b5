#pragma once

// The remote side of a room as the signalling describes it: participants in join order, their
// announced tracks, and which of those our subscriber connection actually receives. The server's
// participant updates and the connection's remote tracks arrive in either order; the roster
// pairs them and reports each change once, so the room only has to turn reports into signals.

#include "livekit_rtc.pb.h"
#include "media_engine.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvell::media::rtc {

class RtcPublication;

// What a remote publication asks of the room it belongs to.
class PublicationHost {
public:
    virtual ~PublicationHost() = default;
    // The wish to receive (enabled, quality) changed: tell the server.
    virtual void sendTrackSettings(const RtcPublication &publication) = 0;
    // The playback volume changed, or the track arrived and needs the stored one.
    virtual void applyVolume(const RtcPublication &publication) = 0;
    // The video a view can draw for a received track.
    virtual VideoTrackPtr videoFor(const QString &remoteTrackId) = 0;
};

class RtcPublication final : public Publication {
public:
    RtcPublication(const ::livekit::TrackInfo &info, PublicationHost *host);

    QString sid() const override { return m_sid; }
    TrackKind kind() const override { return m_kind; }
    TrackSource source() const override { return m_source; }
    bool muted() const override { return m_muted; }
    VideoTrackPtr videoTrack() const override { return m_video; }
    bool hasTrack() const override { return !m_remoteTrackId.isEmpty(); }
    void setEnabled(bool enabled) override;
    void setVideoQuality(VideoQuality quality) override;
    void setVolume(double volume) override;
    QList<VideoStats> stats() const override { return m_stats; }

    bool enabled() const { return m_enabled; }
    VideoQuality quality() const { return m_quality; }
    double volume() const { return m_volume; }
    const QString &remoteTrackId() const { return m_remoteTrackId; }

    // For the roster and the room.
    void setMuted(bool muted) { m_muted = muted; }
    void attach(const QString &remoteTrackId);
    void detach();
    void setStats(QList<VideoStats> stats) { m_stats = std::move(stats); }

private:
    PublicationHost *m_host;
    QString m_sid;
    TrackKind m_kind;
    TrackSource m_source;
    bool m_muted = false;
    bool m_enabled = true;
    VideoQuality m_quality = VideoQuality::high;
    double m_volume = 1.0;
    QString m_remoteTrackId;
    VideoTrackPtr m_video;
    QList<VideoStats> m_stats;
};

class RtcParticipant final : public Participant {
public:
    RtcParticipant(QString sid, QString identity)
        : m_sid(std::move(sid))
        , m_identity(std::move(identity))
    {}
    QString identity() const override { return m_identity; }
    ConnectionQuality connectionQuality() const override { return m_quality; }
    QList<Publication *> publications() const override;

    const QString &sid() const { return m_sid; }
    void setQuality(ConnectionQuality quality) { m_quality = quality; }
    RtcPublication *publication(const QString &trackSid) const;
    const std::vector<std::unique_ptr<RtcPublication>> &owned() const { return m_publications; }

private:
    friend class Roster;
    QString m_sid;
    QString m_identity;
    ConnectionQuality m_quality = ConnectionQuality::excellent;
    std::vector<std::unique_ptr<RtcPublication>> m_publications;
    quint32 m_version = 0;
};

// One change for the room to announce.
struct RosterEvent {
    enum Kind { subscribed, unsubscribed, muted, unmuted, disconnected };
    Kind kind;
    RtcParticipant *participant;
    RtcPublication *publication; // null for disconnected
};

// Which participant and track a received stream belongs to: the protocol's stream id is
// "<participant sid>|<track sid>"; older servers send the participant sid alone and the track
// sid as the track id.
struct StreamOwner {
    QString participantSid;
    QString trackSid;
};
std::optional<StreamOwner> streamOwner(const QString &streamId, const QString &trackId);

ConnectionQuality toQuality(::livekit::ConnectionQuality quality);
TrackSource toSource(::livekit::TrackSource source);
::livekit::TrackSource toWire(TrackSource source);

class Roster {
public:
    explicit Roster(PublicationHost *host, QString localSid = {})
        : m_host(host)
        , m_localSid(std::move(localSid))
    {}

    void setLocalSid(const QString &sid) { m_localSid = sid; }
    // One participant's latest info (from the join or an update). Older versions than the one
    // already applied are ignored; our own info is not a remote participant.
    std::vector<RosterEvent> apply(const ::livekit::ParticipantInfo &info);
    // A remote track arrived on the subscriber connection. Reports the subscription, or parks
    // the track until the participant or its track is announced.
    std::vector<RosterEvent> trackArrived(const QString &remoteTrackId, const QString &streamId,
                                          const QString &trackId);
    std::vector<RosterEvent> trackGone(const QString &remoteTrackId);
    // Everyone leaves at once (the room closed).
    std::vector<RosterEvent> clear();

    RtcParticipant *participant(const QString &sid) const;
    RtcParticipant *byIdentity(const QString &identity) const;
    // A publication by its received track.
    std::pair<RtcParticipant *, RtcPublication *> byRemoteTrack(const QString &remoteTrackId) const;
    QList<Participant *> ordered() const;
    const std::vector<std::unique_ptr<RtcParticipant>> &all() const { return m_participants; }
    // Participants that left stay alive until the room has told everyone; then they go.
    void releaseDeparted() { m_departed.clear(); }
    qsizetype parked() const { return m_parked.size(); }

private:
    std::vector<RosterEvent> remove(const QString &sid);
    PublicationHost *m_host;
    QString m_localSid;
    std::vector<std::unique_ptr<RtcParticipant>> m_participants;
    std::vector<std::unique_ptr<RtcParticipant>> m_departed;
    // Track sid → remote track id, for tracks that arrived before their announcement.
    QHash<QString, QString> m_parked;
};

} // namespace orvell::media::rtc
