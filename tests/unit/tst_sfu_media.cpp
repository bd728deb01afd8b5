// The loopback media server carrying media: clients made of our signalling client and two peer
// connections each join one room, publish tones and pictures, and hear and see each other through
// the server's relay; late joiners get what is already live, and a track that ends (unpublished
// or its publisher gone) stops reaching the others.

#include "gst/peer_connection.h"
#include "livekit/access_token.h"
#include "livekit/signal_client.h"
#include "sfu/sfu_media.h"
#include "sfu/sfu_server.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

using namespace devserver::sfu;
using namespace orvell::media::gst;
namespace lk = orvell::media::livekit;
using orvell::test::await;

namespace {

// A steady sine of amplitude 0.5 has an RMS of about 0.354, or -9 dB, well above the loud
// threshold. The source is live, so it runs at the pace of the clock as a microphone would.
const QString sine = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
// The size is fixed here because the receiving side later compares its decoded picture with
// 320x240.
const QString bars =
    QStringLiteral("videotestsrc is-live=true pattern=smpte ! video/x-raw,width=320,height=240");
// Audible means above -30 dB and silent means below -60 dB. The gap between them keeps a fading or
// half-started tone from passing either check.
constexpr double loud = -30.0;
constexpr double quiet = -60.0;
const QString apiKey = QStringLiteral("test-key");
// The tokens in join() are signed with this key and secret, and init() builds the server's
// verifier from the same pair; if they differ, no join succeeds.
const QByteArray secret = "test secret of the room tokens";

PeerConfig clientConfig()
{
    // Received sound goes to a fakesink that does not wait on the clock, so the tests need no
    // audio device.
    PeerConfig config;
    config.audioSink = QStringLiteral("fakesink sync=false async=false");
    config.latencyMs = 50;
    return config;
}

QString candidateJson(int index, const QString &candidate)
{
    // The trickle message carries the candidate as JSON text in the shape browsers use, for
    // example {"candidate":"candidate:1 ...","sdpMLineIndex":0}. The handler in Participant reads
    // the same two keys back.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"candidate", candidate}, {"sdpMLineIndex", index}})
            .toJson(QJsonDocument::Compact));
}

// Both connections of a client share one signalling link, so the target has to say which of them
// the candidate belongs to.
void sendTrickle(lk::SignalClient &signal, livekit::SignalTarget target, int index,
                 const QString &candidate)
{
    livekit::SignalRequest request;
    request.mutable_trickle()->set_candidateinit(candidateJson(index, candidate).toStdString());
    request.mutable_trickle()->set_target(target);
    signal.send(request);
}

// The client's side of a server offer; the connection or link may go while it runs.
QCoro::Task<void> answerOffer(QPointer<PeerConnection> pc, QPointer<lk::SignalClient> signal,
                              QString sdp, quint32 id)
{
    // The strings and guarded pointers are taken by value because the coroutine outlives the
    // handler that starts it. References to the caller's arguments would dangle after the first
    // suspension.
    QString answer;
    try {
        co_await pc->setRemoteDescription(SdpType::offer, sdp);
        // The connection may have been destroyed while the description was being applied, so the
        // pointer is tested again before it is used.
        if (pc)
            answer = co_await pc->createAnswer();
    } catch (const NegotiationError &error) {
        qWarning() << "client refused the server's offer:" << error.what();
    }
    // An empty answer covers both a refused offer and a connection that went away; in either case
    // nothing is sent.
    if (!signal || answer.isEmpty())
        co_return;
    livekit::SignalRequest request;
    request.mutable_answer()->set_type("answer");
    request.mutable_answer()->set_sdp(answer.toStdString());
    // The offer's id is echoed so that the answer names the offer it belongs to, even when several
    // follow one another.
    request.mutable_answer()->set_id(id);
    signal->send(request);
}

// A minimal participant: publishes on its publisher connection (it offers), receives on its
// subscriber connection (the server offers), and keeps what the room tells it.
struct Participant {
    // Declared before the two connections and therefore destroyed after them: their candidate
    // handlers send through this link and use it as their context object.
    lk::SignalClient signal;
    std::unique_ptr<PeerConnection> publisher = std::make_unique<PeerConnection>(clientConfig());
    std::unique_ptr<PeerConnection> subscriber = std::make_unique<PeerConnection>(clientConfig());
    QString sid;
    std::vector<livekit::ParticipantUpdate> updates;
    std::vector<livekit::SpeakersChanged> speakers;
    std::map<QString, livekit::TrackInfo> published; // by cid
    std::vector<livekit::SessionDescription> answers;
    // Counts offers from the server, which lets a test tell whether a change caused a new
    // negotiation on the subscriber side.
    int offers = 0;

    // Wires both directions: local candidates go out with their target, and what the server sends
    // is either applied to a connection or stored for the tests to poll. The handlers capture
    // this, so a participant has to stay at one address; code that needs to end one early holds it
    // by pointer.
    Participant()
    {
        QObject::connect(publisher.get(), &PeerConnection::iceCandidate, &signal,
                         [this](int index, const QString &candidate) {
                             sendTrickle(signal, livekit::PUBLISHER, index, candidate);
                         });
        QObject::connect(subscriber.get(), &PeerConnection::iceCandidate, &signal,
                         [this](int index, const QString &candidate) {
                             sendTrickle(signal, livekit::SUBSCRIBER, index, candidate);
                         });
        QObject::connect(
            &signal, &lk::SignalClient::trickleReceived,
            [this](const livekit::TrickleRequest &trickle) {
                const QJsonObject json =
                    QJsonDocument::fromJson(QByteArray::fromStdString(trickle.candidateinit()))
                        .object();
                // Anything not marked for the publisher goes to the subscriber connection.
                PeerConnection &pc =
                    trickle.target() == livekit::PUBLISHER ? *publisher : *subscriber;
                pc.addIceCandidate(json["sdpMLineIndex"].toInt(), json["candidate"].toString());
            });
        QObject::connect(&signal, &lk::SignalClient::offerReceived,
                         [this](const livekit::SessionDescription &offer) {
                             ++offers;
                             // The returned task is not awaited. A QCoro task starts running when
                             // called, so the answer is worked out and sent while the test goes
                             // on.
                             answerOffer(subscriber.get(), &signal,
                                         QString::fromStdString(offer.sdp()), offer.id());
                         });
        QObject::connect(&signal, &lk::SignalClient::answerReceived,
                         [this](const livekit::SessionDescription &a) { answers.push_back(a); });
        QObject::connect(&signal, &lk::SignalClient::participantsUpdated,
                         [this](const livekit::ParticipantUpdate &u) { updates.push_back(u); });
        QObject::connect(&signal, &lk::SignalClient::speakersChanged,
                         [this](const livekit::SpeakersChanged &s) { speakers.push_back(s); });
        QObject::connect(&signal, &lk::SignalClient::trackPublished,
                         [this](const livekit::TrackPublishedResponse &p) {
                             published[QString::fromStdString(p.cid())] = p.track();
                         });
    }

    // Joins the one room the tests share, with a token valid for an hour. The sid from the join
    // response is kept because other participants' updates, speaker lists and stream ids refer to
    // this client by it. Returns false, after logging, when the server refuses.
    bool join(const QUrl &server, const QString &identity)
    {
        lk::Grants grants;
        grants.identity = identity;
        grants.name = identity;
        grants.room = QStringLiteral("channel-1");
        const QString token = lk::AccessToken::sign(grants, apiKey, secret, std::chrono::hours(1));
        try {
            sid = QString::fromStdString(await(signal.join(server, token)).participant().sid());
        } catch (const std::exception &error) {
            qWarning() << "join failed:" << error.what();
            return false;
        }
        return true;
    }

    // The publisher connection offers and takes the server's answer.
    bool negotiate()
    {
        // The count is taken before the offer goes out, so the wait below ends on a new answer and
        // not on one left from an earlier round. It also gives the offer ids: the first is 1, the
        // second 2.
        const size_t before = answers.size();
        livekit::SignalRequest request;
        request.mutable_offer()->set_type("offer");
        request.mutable_offer()->set_sdp(await(publisher->createOffer()).toStdString());
        request.mutable_offer()->set_id(quint32(before + 1));
        signal.send(request);
        // qWaitFor keeps the event loop turning; without that the answerReceived handler could not
        // run and the count would not grow.
        if (!QTest::qWaitFor([&] { return answers.size() > before; }, 8000))
            return false;
        await(publisher->setRemoteDescription(SdpType::answer,
                                              QString::fromStdString(answers.back().sdp())));
        return true;
    }

    // Announces a track under `cid`, waits for its sid, sends it with the cid as its msid track
    // id and negotiates. Returns the track sid, empty on failure.
    QString publish(const QString &cid, MediaKind kind, QString *localId = nullptr)
    {
        livekit::SignalRequest request;
        request.mutable_add_track()->set_cid(cid.toStdString());
        request.mutable_add_track()->set_type(kind == MediaKind::audio ? livekit::AUDIO
                                                                       : livekit::VIDEO);
        request.mutable_add_track()->set_name(cid.toStdString());
        signal.send(request);
        // The track is added only after the server has confirmed the announcement, so by the time
        // its media is offered the cid in the msid is already known there.
        if (!QTest::qWaitFor([&] { return published.contains(cid); }, 5000))
            return {};
        const TrackLabel label{QStringLiteral("stream-") + cid, cid};
        const QString local = kind == MediaKind::audio
                                  ? publisher->addAudioTrack(sine, label)
                                  : publisher->addVideoTrack(bars, {300'000, 15, {}, {}}, label);
        if (local.isEmpty() || !negotiate())
            return {};
        // The two ids serve different sides: this one is what removeTrack() of the publisher
        // takes, while the returned sid is the server's name for the track.
        if (localId)
            *localId = local;
        return QString::fromStdString(published[cid].sid());
    }

    // The remote track relaying this published track.
    std::optional<RemoteTrackInfo> received(const QString &trackSid) const
    {
        const auto tracks = subscriber->remoteTracks();
        // Relayed tracks are matched by the sid the server gave them, not by the publisher's cid.
        for (const RemoteTrackInfo &track : tracks) {
            if (track.trackId == trackSid)
                return track;
        }
        return std::nullopt;
    }
    bool hears(const QString &trackSid, int timeoutMs = 8000)
    {
        // The track is looked up again on each poll, since it may appear only while waiting. The
        // level is read only once it exists, so a missing track and a silent one both time out as
        // false.
        return QTest::qWaitFor(
            [&] {
                const auto track = received(trackSid);
                return track && subscriber->audioRmsDb(track->id) > loud;
            },
            timeoutMs);
    }

    // The latest state of another participant the room told us, if any.
    std::optional<livekit::ParticipantInfo> about(const QString &otherSid) const
    {
        // Walks from the newest update back, because an update need not mention everyone: if the
        // last one is about someone else, an older one still holds the state wanted. Joining does
        // not fill this list directly; it grows with participantsUpdated.
        for (auto it = updates.rbegin(); it != updates.rend(); ++it) {
            for (const livekit::ParticipantInfo &info : it->participants()) {
                if (QString::fromStdString(info.sid()) == otherSid)
                    return info;
            }
        }
        return std::nullopt;
    }
    bool speaking(const QString &otherSid) const
    {
        // Replays the messages in order, since each one reports changes and not the full list of
        // speakers. Someone announced as active stays so through messages that name only others,
        // until one names them as inactive or at level zero.
        bool active = false;
        for (const livekit::SpeakersChanged &change : speakers) {
            for (const livekit::SpeakerInfo &speaker : change.speakers()) {
                if (QString::fromStdString(speaker.sid()) == otherSid)
                    active = speaker.active() && speaker.level() > 0;
            }
        }
        return active;
    }
};

} // namespace

// Every test that uses media gets a server and relay of its own from init(), so participants and
// tracks cannot carry over from one row to the next.
class TestSfuMedia : public QObject {
    Q_OBJECT

    std::unique_ptr<Media> m_media;
    // Declared after the media, so it is destroyed first; it holds the hooks that the media object
    // handed out.
    std::unique_ptr<Server> m_server;
    bool m_gstreamer = false;

private slots:
    // Text only: what the relay asks a client to send.
    void offersAreNarrowedToRelayableCodecs_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("expected");
        // Payload types 63, 13 and 126 leave the m= line together with their rtpmap and fmtp
        // lines. The lines of 111 and those tied to no payload type, such as mid and msid, stay as
        // they were.
        QTest::newRow("audio: Opus stays, RED and the rest go")
            << "m=audio 9 UDP/TLS/RTP/SAVPF 111 63 13 126\r\na=mid:0\r\n"
               "a=rtpmap:111 opus/48000/2\r\na=rtcp-fb:111 transport-cc\r\n"
               "a=fmtp:111 minptime=10;useinbandfec=1\r\na=rtpmap:63 red/48000/2\r\n"
               "a=fmtp:63 111/111\r\na=rtpmap:13 CN/8000\r\n"
               "a=rtpmap:126 telephone-event/8000\r\na=msid:s t\r\n"
            << "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n"
               "a=rtpmap:111 opus/48000/2\r\na=rtcp-fb:111 transport-cc\r\n"
               "a=fmtp:111 minptime=10;useinbandfec=1\r\na=msid:s t\r\n";
        // The FID group pairs source 11 with its retransmission source 12. Once rtx is gone, 12
        // has no use, so its ssrc line goes along with the group while 11 stays.
        QTest::newRow("video: VP8 stays; retransmission, other codecs and layers go")
            << "m=video 9 UDP/TLS/RTP/SAVPF 96 97 98 102\r\na=mid:1\r\n"
               "a=rtpmap:96 VP8/90000\r\na=rtcp-fb:96 nack\r\na=rtpmap:97 rtx/90000\r\n"
               "a=fmtp:97 apt=96\r\na=rtpmap:98 VP9/90000\r\na=rtpmap:102 H264/90000\r\n"
               "a=fmtp:102 profile-level-id=42e01f\r\na=rid:q send\r\na=rid:h send\r\n"
               "a=simulcast:send q;h\r\na=ssrc-group:FID 11 12\r\na=ssrc:11 cname:c\r\n"
               "a=ssrc:12 cname:c\r\n"
            << "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\n"
               "a=rtpmap:96 VP8/90000\r\na=rtcp-fb:96 nack\r\na=ssrc:11 cname:c\r\n";
        // Dropping the only codec would leave an m= line without payload types, so the section is
        // expected back unchanged.
        const QString h264 = QStringLiteral(
            "m=video 9 UDP/TLS/RTP/SAVPF 102\r\na=mid:2\r\na=rtpmap:102 H264/90000\r\n");
        QTest::newRow("nothing relayable: left alone") << h264 << h264;
        const QString data = QStringLiteral(
            "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:3\r\na=sctp-port:5000\r\n");
        QTest::newRow("data channels untouched") << data << data;
    }
    void offersAreNarrowedToRelayableCodecs()
    {
        QFETCH(QString, section);
        QFETCH(QString, expected);
        const QString head = QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n");
        // The session lines before the first m= line must pass through untouched.
        QCOMPARE(relayableOffer(head + section), head + expected);
        // Two sections: each on its own.
        QCOMPARE(relayableOffer(head + section + section), head + expected + expected);
    }

    // Runs once before the tests, so the GStreamer check is made a single time and init() reads
    // the stored result.
    void initTestCase() { m_gstreamer = Media::available(); }
    void init()
    {
        // The codec test works on text alone and should run even without GStreamer. It is
        // recognised by its name, so renaming that slot without changing this prefix would make it
        // skip or start a server.
        if (QByteArray(QTest::currentTestFunction()).startsWith("offers"))
            return;
        if (!m_gstreamer)
            QSKIP("GStreamer's WebRTC elements are not installed");
        // The order matters: the server is built from the media's hooks, and the media can be
        // attached only once the server exists. Listening comes last, when both know each other.
        m_media = std::make_unique<Media>();
        m_server = std::make_unique<Server>(roomTokenVerifier(apiKey, secret), m_media->hooks());
        m_media->attach(m_server.get());
        QVERIFY(m_server->listen());
    }
    void cleanup()
    {
        // The server goes first, while the media its hooks came from is still there.
        m_server.reset();
        m_media.reset();
    }

    // Two participants publish; each hears the other's tone under the protocol's msid, the
    // video arrives as pictures, and the one speaking is announced. Nonsense from a client
    // changes nothing.
    void participantsHearAndSeeEachOther()
    {
        Participant anna;
        Participant boris;
        QVERIFY(anna.join(m_server->url(), QStringLiteral("1")));
        QVERIFY(boris.join(m_server->url(), QStringLiteral("2")));
        QCOMPARE(m_media->participantCount(), 2);

        const QString annaMic = anna.publish(QStringLiteral("cid-anna-mic"), MediaKind::audio);
        const QString annaCam = anna.publish(QStringLiteral("cid-anna-cam"), MediaKind::video);
        const QString borisMic = boris.publish(QStringLiteral("cid-boris-mic"), MediaKind::audio);
        QVERIFY(annaMic.startsWith(QLatin1String("TR_")));
        QVERIFY(annaCam.startsWith(QLatin1String("TR_")));
        QVERIFY(borisMic.startsWith(QLatin1String("TR_")));

        // Besides checking the sound, these waits guarantee that the relayed tracks exist, which
        // is what allows the lookups below to be dereferenced without a test.
        QVERIFY(boris.hears(annaMic));
        QVERIFY(anna.hears(borisMic));
        const RemoteTrackInfo heard = *boris.received(annaMic);
        // The stream id joins the publisher's sid and the track's sid with a bar, in the form
        // PA_x|TR_y, so a receiver can tell whose track it is from the media description alone.
        QCOMPARE(heard.streamId, anna.sid + QLatin1Char('|') + annaMic);
        QCOMPARE(heard.kind, MediaKind::audio);
        QCOMPARE(anna.received(borisMic)->streamId, boris.sid + QLatin1Char('|') + borisMic);
        QVERIFY(!anna.received(annaMic)); // nobody gets their own tracks back

        // The earlier waits were for sound only; the picture track may arrive later and needs its
        // own.
        QTRY_VERIFY_WITH_TIMEOUT(boris.received(annaCam).has_value(), 8000);
        const RemoteTrackInfo seen = *boris.received(annaCam);
        QCOMPARE(seen.kind, MediaKind::video);
        QCOMPARE(seen.streamId, anna.sid + QLatin1Char('|') + annaCam);
        QVideoSink sink;
        QVERIFY(boris.subscriber->attachVideoSink(seen.id, &sink));
        // A valid frame means that encoding, relaying and decoding all worked, not just that a
        // track was announced.
        QTRY_VERIFY_WITH_TIMEOUT(sink.videoFrame().isValid(), 8000);
        QCOMPARE(sink.videoFrame().size(), QSize(320, 240));

        // The room says the tracks are live, with the media line they came on.
        QTRY_VERIFY_WITH_TIMEOUT(boris.about(anna.sid) && boris.about(anna.sid)->tracks_size() == 2,
                                 5000);
        QVERIFY(!boris.about(anna.sid)->tracks(0).mid().empty());
        // The steady tone counts as speech, so both publishers should show up as speakers.
        QTRY_VERIFY_WITH_TIMEOUT(boris.speaking(anna.sid), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(anna.speaking(boris.sid), 5000);

        // Broken offers and candidates are refused and logged; the call goes on.
        livekit::SignalRequest junk;
        junk.mutable_offer()->set_type("offer");
        junk.mutable_offer()->set_sdp("v=0\r\nnot a description");
        anna.signal.send(junk);
        // One candidate for each layer that can fail: text that is not JSON, JSON that is not an
        // object, a candidate that does not parse, and an empty one.
        for (const char *init :
             {"{not json", "[1,2]", "{\"candidate\":\"garbage\"}", "{\"candidate\":\"\"}"}) {
            livekit::SignalRequest request;
            request.mutable_trickle()->set_candidateinit(init);
            request.mutable_trickle()->set_target(livekit::SUBSCRIBER);
            anna.signal.send(request);
        }
        // This answer carries no id and no media sections, unlike those that answerOffer() sends.
        livekit::SignalRequest stray;
        stray.mutable_answer()->set_type("answer");
        stray.mutable_answer()->set_sdp("v=0\r\n");
        boris.signal.send(stray);
        // Leaves the server time to handle the junk. The tones were already audible, so checking
        // at once could pass before any of it had been read.
        QTest::qWait(300);
        QVERIFY(anna.hears(borisMic));
        QVERIFY(boris.hears(annaMic));
    }

    // The room sends the first away when the same identity joins again; its connections go
    // with it, though it never passed through the leave hook.
    void secondJoinReplacesTheFirst()
    {
        // The replaced client object stays alive to the end of the test, so the counts below
        // reflect the server dropping it and not its own destruction.
        Participant first;
        Participant second;
        QVERIFY(first.join(m_server->url(), QStringLiteral("1")));
        QVERIFY(second.join(m_server->url(), QStringLiteral("1")));
        QCOMPARE(m_media->participantCount(), 1);
        Participant other;
        QVERIFY(other.join(m_server->url(), QStringLiteral("2")));
        QCOMPARE(m_media->participantCount(), 2);
    }

    // A track live before someone joins reaches them at once; when it ends, by unpublishing or
    // by its publisher leaving, it stops reaching them and the room says so.
    void tracksReachLateJoinersAndEnd_data()
    {
        QTest::addColumn<bool>("publisherLeaves");
        QTest::newRow("publisher stops the track") << false;
        QTest::newRow("publisher leaves") << true;
    }
    void tracksReachLateJoinersAndEnd()
    {
        QFETCH(bool, publisherLeaves);
        // Held by pointer because one of the rows destroys this participant halfway through the
        // test.
        auto anna = std::make_unique<Participant>();
        QVERIFY(anna->join(m_server->url(), QStringLiteral("1")));
        QString local;
        const QString mic = anna->publish(QStringLiteral("cid-mic"), MediaKind::audio, &local);
        QVERIFY(!mic.isEmpty());
        // publish() returns when the answer is applied, which may be before the server has seen
        // the media. Boris must join after this point, or he would be told of an ordinary new
        // track instead of finding a live one.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->room(QStringLiteral("channel-1"))->track(mic), 8000);

        Participant boris;
        QVERIFY(boris.join(m_server->url(), QStringLiteral("2")));
        QVERIFY(boris.hears(mic));
        // The live track was part of the very first offer; a second one here would mean it was
        // added after the join.
        QCOMPARE(boris.offers, 1);
        // Copied because Anna's object is gone in one branch while the checks at the end still ask
        // about her. The relayed track's info is copied too, as its id is needed after the
        // withdrawal.
        const QString annaSid = anna->sid;
        const RemoteTrackInfo heard = *boris.received(mic);

        if (publisherLeaves) {
            // Closing the signalling link is the departure being tested. The object is destroyed
            // only after the server has dropped her, so the loss of her peer connections cannot be
            // what triggered it.
            anna->signal.close();
            QTRY_VERIFY_WITH_TIMEOUT(boris.about(annaSid) &&
                                         boris.about(annaSid)->state() ==
                                             livekit::ParticipantInfo::DISCONNECTED,
                                     5000);
            QTRY_COMPARE(m_media->participantCount(), 1);
            anna.reset();
        } else {
            // No unpublish request is sent: the server has to learn that the track ended from the
            // new offer, where its media is no longer sent.
            QVERIFY(anna->publisher->removeTrack(local));
            QVERIFY(anna->negotiate());
            QTRY_VERIFY_WITH_TIMEOUT(
                boris.about(annaSid) && boris.about(annaSid)->tracks_size() == 0, 5000);
            QCOMPARE(boris.about(annaSid)->state() == livekit::ParticipantInfo::DISCONNECTED,
                     false);
            QVERIFY(!m_server->room(QStringLiteral("channel-1"))->track(mic));
        }
        // The server withdrew the relayed track from Boris's connection.
        QTRY_COMPARE_WITH_TIMEOUT(boris.offers, 2, 8000);
        // SDP keeps the media sections once negotiated, so a withdrawn track shows as an inactive
        // section and not as a missing one.
        QTRY_VERIFY_WITH_TIMEOUT(
            boris.subscriber->remoteDescription().contains(QLatin1String("a=inactive")), 5000);
        // The level must fall below the quiet threshold; merely not being loud would also be true
        // of a tone that is still fading.
        QTRY_VERIFY_WITH_TIMEOUT(boris.subscriber->audioRmsDb(heard.id) < quiet, 5000);
        // Someone who left is dropped from the speakers with the participant.
        if (!publisherLeaves)
            QTRY_VERIFY_WITH_TIMEOUT(!boris.speaking(annaSid), 5000);
    }
};

QTEST_MAIN(TestSfuMedia)
#include "tst_sfu_media.moc"
