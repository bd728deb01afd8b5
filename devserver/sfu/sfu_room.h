#pragma once

// One room of the loopback media server, as the signalling sees it: who is in it, which tracks
// each one announced and which of those carry media, and what every participant must be told
// when that changes. The media (peer connections, forwarding) hangs off it elsewhere; this part
// is plain state and is tested on its own.

#include "livekit_rtc.pb.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace devserver::sfu {

// Sends one message to one participant of the room.
using Send = std::function<void(const QString &participantSid, const livekit::SignalResponse &)>;

struct JoinSettings {
    int pingInterval = 5; // seconds
    int pingTimeout = 15;
    int protocol = 13;
    QString serverVersion = QStringLiteral("1.8.0");
};

class Room {
public:
    Room(QString name, Send send);

    const QString &name() const { return m_name; }
    const QString &sid() const { return m_sid; }
    bool empty() const { return m_members.empty(); }

    // Adds a participant and answers it with the join response; the others hear of it. Someone
    // already in the room under the same identity is sent away first (a second tab, or a
    // client that came back before the server noticed it had gone).
    // The sid may be chosen by the caller (the link must know it before the answer goes out).
    QString join(const QString &identity, const QString &name, const JoinSettings &settings,
                 QString sid = {});
    // Removes a participant; the others see it disconnected and its tracks go.
    void leave(const QString &participantSid,
               livekit::DisconnectReason reason = livekit::CLIENT_INITIATED);

    // A track the participant is about to publish: it gets its sid at once (the client waits for
    // that before offering), but others see it only once its media arrives. A second request
    // for the same client id is refused, as is one from a participant that may not publish.
    std::optional<livekit::TrackInfo> addTrack(const QString &participantSid,
                                               const livekit::AddTrackRequest &request);
    // The announced track's media arrived on this transceiver: it is live for everyone.
    bool trackLive(const QString &participantSid, const QString &trackSid, const QString &mid);
    // Finds the announced track a publisher's media line belongs to, by the client id the SDP
    // carries as its track id.
    std::optional<QString> trackSidOfCid(const QString &participantSid, const QString &cid) const;
    void unpublish(const QString &participantSid, const QString &trackSid);
    bool mute(const QString &participantSid, const livekit::MuteTrackRequest &request);
    // The participant's peer connection is up.
    void setActive(const QString &participantSid);

    // Audio levels by participant sid (0..1); only a change of who speaks is sent.
    void setSpeakers(const std::map<QString, float> &levels);

    const livekit::ParticipantInfo *participant(const QString &participantSid) const;
    const livekit::ParticipantInfo *participantByIdentity(const QString &identity) const;
    // The live track and its publisher's sid.
    struct TrackRef {
        QString publisherSid;
        livekit::TrackInfo info;
    };
    std::optional<TrackRef> track(const QString &trackSid) const;
    // Every live track of everyone but this participant, in join order.
    std::vector<TrackRef> tracksFor(const QString &subscriberSid) const;
    std::vector<QString> participantSids() const;

private:
    struct Member {
        livekit::ParticipantInfo info;
        // Announced, media not yet arrived: by client id.
        std::map<QString, livekit::TrackInfo> pending;
    };
    Member *find(const QString &participantSid);
    const Member *find(const QString &participantSid) const;
    // The participant's info changed: bump its version and tell everyone else.
    void changed(Member &member);
    void broadcast(const livekit::SignalResponse &response, const QString &except);

    QString m_name;
    QString m_sid;
    Send m_send;
    std::vector<Member> m_members; // in join order
    std::vector<QString> m_speaking;
};

// "PA_", "TR_", "RM_" followed by 12 random letters and digits.
QString newSid(const char *prefix);

} // namespace devserver::sfu
