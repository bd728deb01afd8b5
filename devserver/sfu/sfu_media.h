#pragma once

// The loopback media server's media: two server-side peer connections per participant, one
// receiving what it publishes (the client offers) and one sending what the others publish (we
// offer). A published track is relayed to every other participant without decoding; the
// received audio is measured for the active-speaker list. It plugs into Server through
// MediaHooks and keeps nothing about rooms but their names: the Room stays the one source of
// who is in it and which tracks are live.

#include "sfu/sfu_server.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <map>
#include <memory>

namespace orvell::media::gst {
class PeerConnection;
struct RemoteTrackInfo;
} // namespace orvell::media::gst

namespace devserver::sfu {

// A client's offer narrowed to what the relay forwards: Opus audio and VP8 video, one stream
// per media line. Other codecs (RED, FEC, retransmission, H.264, VP9, …) and simulcast layers
// are left out, so our answer, a subset of the real offer, makes the client send only those.
// A media line offering neither codec is left as it is.
QString relayableOffer(const QString &sdp);

class Media : public QObject {
    Q_OBJECT
public:
    // How often the speaker list is recomputed; the room only sends when who speaks changed.
    static constexpr std::chrono::milliseconds kSpeakerInterval{300};
    // A subscriber offer unanswered this long is taken as lost: the next change offers anew
    // rather than waiting for ever.
    static constexpr std::chrono::milliseconds kAnswerTimeout{10'000};

    explicit Media(QObject *parent = nullptr);
    ~Media() override;

    // Whether GStreamer's WebRTC elements are installed; without them every participant joins
    // but no media flows.
    static bool available();

    // The hooks to build the Server with; they do nothing until attach() and after this object
    // is gone.
    MediaHooks hooks();
    // Where our messages go and where rooms are looked up.
    void attach(Server *server);

    // Participants with live peer connections, for tests and the log.
    int participantCount() const { return int(m_peers.size()); }

private:
    using PeerConnection = orvell::media::gst::PeerConnection;

    // One published track as its publisher connection receives it.
    struct Published {
        QString remoteTrackId;
        QString cid;
        QString mid;
    };
    struct Peer {
        QString room;
        QString sid;
        QPointer<PeerConnection> publisher;
        QPointer<PeerConnection> subscriber;
        // The client's offers, answered one at a time in order.
        std::deque<livekit::SessionDescription> offers;
        bool answering = false;
        // Our subscriber offer is out; a change meanwhile sets `again`.
        bool offerOut = false;
        bool again = false;
        qint64 offeredAt = 0; // ms since the epoch
        quint32 offerId = 0;
        std::map<QString, Published> published; // by track sid
        std::map<QString, QString> forwarded;   // track sid → our local track on subscriber
        std::map<QString, double> levelsDb;     // remote audio track id → last rms
        std::map<QString, qint64> levelTimes;   // remote audio track id → when (ms)
    };

    Peer *peer(const QString &sid);
    Room *roomOf(const Peer &peer) const;
    void send(const QString &sid, const livekit::SignalResponse &response);

    void joined(Room &room, const QString &sid);
    void left(const QString &sid);
    void offered(const QString &sid, const livekit::SessionDescription &offer);
    void answered(const QString &sid, const livekit::SessionDescription &answer);
    void trickled(const QString &sid, const livekit::TrickleRequest &trickle);

    QCoro::Task<void> answerOffers(QString sid);
    QCoro::Task<void> offerSubscriber(QString sid);
    QCoro::Task<void> applyAnswer(QString sid, QString sdp);
    void renegotiate(const QString &sid);

    void candidateFound(const QString &sid, livekit::SignalTarget target, int mLineIndex,
                        const QString &candidate);
    void trackArrived(const QString &sid, const orvell::media::gst::RemoteTrackInfo &track);
    void trackGone(const QString &sid, const QString &remoteTrackId);
    // Starts relaying a live track to one subscriber; false when it already was or cannot be.
    bool forward(Peer &subscriber, const QString &publisherSid, const QString &trackSid);
    // Stops relaying it to everyone and tells the room; subscribers are re-offered.
    void unpublish(Peer &publisher, const QString &trackSid);
    // Tracks whose media line the client's latest offer stopped sending.
    void dropStoppedTracks(Peer &publisher, const QString &offerSdp);
    void updateSpeakers();

    QPointer<Server> m_server;
    std::map<QString, std::unique_ptr<Peer>> m_peers; // by participant sid
    QTimer m_speakerTimer;
};

} // namespace devserver::sfu
