// Peer connections on webrtcbin, two or three in one process with the test as their signalling:
// media flows and is measured on the receiving side, mute and volume silence it without ending
// the stream, tracks go and come with renegotiation, a peer's broken SDP is refused, and a remote
// track is forwarded to a third connection without decoding.

#include "gst/peer_connection.h"
#include "gst/sdp_msid.h"
#include "task_runner.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

using namespace orvell::media::gst;
using orvell::test::await;

// QVariant has to know this struct, because tracksGoAndCome() takes it out of a recorded
// remoteTrackAdded signal with value<RemoteTrackInfo>().
Q_DECLARE_METATYPE(orvell::media::gst::RemoteTrackInfo)

namespace {

// Both sources are live, so they produce at the pace of the clock as a microphone or camera would.
// A sine of amplitude 0.5 has an RMS of about 0.354, roughly -9 dB against full scale, which
// leaves a wide margin above loud.
const QString sine = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
const QString bars =
    QStringLiteral("videotestsrc is-live=true pattern=smpte ! video/x-raw,width=320,height=240");
// Levels between -60 and -30 dB count as neither loud nor quiet, so a level still on its way up or
// down satisfies neither wait.
constexpr double loud = -30.0;
constexpr double quiet = -60.0;

// The fakesink throws the decoded audio away, so the tests need no sound device. The level is read
// from the connection and not from the sink.
PeerConfig testConfig()
{
    PeerConfig config;
    config.audioSink = QStringLiteral("fakesink sync=false async=false");
    config.latencyMs = 50;
    return config;
}

// The test is the signalling: candidates go straight across.
void trickle(PeerConnection &one, PeerConnection &other)
{
    // Must be called before negotiation starts, or candidates emitted early would reach nobody. Qt
    // drops these connections when either object is destroyed, so a peer may go first without
    // being disconnected by hand.
    QObject::connect(&one, &PeerConnection::iceCandidate, &other, &PeerConnection::addIceCandidate);
    QObject::connect(&other, &PeerConnection::iceCandidate, &one, &PeerConnection::addIceCandidate);
}

// One full offer and answer round. The order is fixed: the answerer can only answer an offer it
// has applied. The coroutine holds references across its suspensions, so both connections must
// outlive the task; the tests await it at once for that reason.
QCoro::Task<void> negotiate(PeerConnection &offerer, PeerConnection &answerer)
{
    const QString offer = co_await offerer.createOffer();
    co_await answerer.setRemoteDescription(SdpType::offer, offer);
    const QString answer = co_await answerer.createAnswer();
    co_await offerer.setRemoteDescription(SdpType::answer, answer);
}

// Gives the first track of that kind, or nullopt when there is none. Callers that dereference the
// result directly have first waited for the number of tracks they expect.
std::optional<RemoteTrackInfo> remoteOfKind(const PeerConnection &pc, MediaKind kind)
{
    const auto tracks = pc.remoteTracks();
    for (const auto &track : tracks) {
        if (track.kind == kind)
            return track;
    }
    return std::nullopt;
}

// Mean of the first plane, read as one byte per pixel, which fits the YUV420P frames that
// mediaFlowsToTheReceiver() checks for. The result lies between 0 and 255; -1 means that the frame
// could not be mapped or has no pixels, so a failed read is not mistaken for black. The frame is
// taken by value because map() is not const.
double lumaMean(QVideoFrame frame)
{
    if (!frame.map(QVideoFrame::ReadOnly))
        return -1;
    double sum = 0;
    const int width = frame.width();
    const int height = frame.height();
    for (int y = 0; y < height; ++y) {
        // Rows start bytesPerLine() apart, which can be more than the width when the rows are
        // padded. Stepping by the width would drift into the padding and skew the mean.
        const uchar *row = frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0);
        for (int x = 0; x < width; ++x)
            sum += row[x];
    }
    frame.unmap();
    return width * height > 0 ? sum / (width * height) : -1;
}

// A sends to B; B's receiving side is where everything is measured.
struct Call {
    PeerConnection a{testConfig()};
    // Owned apart so that a test can let the receiver go first.
    std::unique_ptr<PeerConnection> receiver = std::make_unique<PeerConnection>(testConfig());
    // Bound to *receiver, so receiver has to be declared above it. After receiver.reset() this
    // reference dangles and neither b nor the hears helpers may be used.
    PeerConnection &b = *receiver;
    QString audio; // A's local tracks
    QString video;
    // Copies taken at the end of start(), not live views: they are not updated when a later
    // negotiation changes the tracks. seen keeps its default value in a call without video.
    RemoteTrackInfo heard; // B's remote tracks
    RemoteTrackInfo seen;
    QVideoSink sink;

    Call() { trickle(a, b); }

    // Adds the tracks, negotiates, and waits until B has announced them. It reports failure by its
    // result because a QVERIFY in here would only leave this helper; the tests wrap the call in
    // QVERIFY themselves.
    bool start(bool withVideo)
    {
        audio = a.addAudioTrack(sine, {QStringLiteral("stream-a"), QStringLiteral("mic-a")});
        if (withVideo)
            video = a.addVideoTrack(bars, {300'000, 15, {}, {}},
                                    {QStringLiteral("stream-a"), QStringLiteral("cam-a")});
        // An empty id means that the track was not added. Stopping here avoids a wait of 8 seconds
        // for a track that cannot arrive.
        if (audio.isEmpty() || (withVideo && video.isEmpty()))
            return false;
        await(negotiate(a, b));
        // The wait is for this exact number, so a surplus track makes start() fail just as a
        // lacking one does.
        const qsizetype expected = withVideo ? 2 : 1;
        if (!QTest::qWaitFor([&] { return b.remoteTracks().size() == expected; }, 8000))
            return false;
        // A sent one track of each requested kind and B now has as many, so the lookup is
        // dereferenced without a check.
        heard = *remoteOfKind(b, MediaKind::audio);
        if (withVideo) {
            seen = *remoteOfKind(b, MediaKind::video);
            b.attachVideoSink(seen.id, &sink);
        }
        return true;
    }

    // Polls B's level and returns at the first reading above loud, so the timeout is only an upper
    // bound. It uses the id stored by start(), not that of a track added later.
    bool hearsTone(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return b.audioRmsDb(heard.id) > loud; }, timeoutMs);
    }
    bool hearsSilence(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return b.audioRmsDb(heard.id) < quiet; }, timeoutMs);
    }
    // Waits for a received frame whose brightness passes the test.
    bool seesFrame(const std::function<bool(double)> &luma, int timeoutMs = 5000)
    {
        // Looks at the sink's latest frame on each poll. The predicate can be handed -1 from
        // lumaMean(), so one that looks for darkness must also demand a value of at least 0.
        return QTest::qWaitFor(
            [&] {
                const QVideoFrame frame = sink.videoFrame();
                return frame.isValid() && luma(lumaMean(frame));
            },
            timeoutMs);
    }
};

} // namespace

// Each test builds its own connections, so the tests share nothing but the gstreamer flag, which
// initTestCase() sets once and init() reads before each row.
class TstGstPeer : public QObject {
    Q_OBJECT
    bool gstreamer = false;

private slots:
    // Text only, no GStreamer needed.
    void msidIsWrittenIntoOurDescriptions_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n");
        // Payload type 96 is promised PA_1|TR_a and TR_a. The msid on the ssrc line is rewritten
        // in place, the cname line stays as it is, and the new a=msid line goes at the end of the
        // section.
        QTest::newRow("ssrc line renamed, msid line added")
            << head + "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:audio0\r\n"
                      "a=ssrc:11 msid:user1@host webrtctransceiver0\r\na=ssrc:11 cname:x\r\n"
            << head + "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:audio0\r\n"
                      "a=ssrc:11 msid:PA_1|TR_a TR_a\r\na=ssrc:11 cname:x\r\n"
                      "a=msid:PA_1|TR_a TR_a\r\n";
        // The old line is taken out where it stood and the new one is appended, which is why the
        // expected text has it after a=mid.
        QTest::newRow("an old msid line is replaced")
            << head + "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\na=msid:old one\r\na=mid:0\r\n"
            << head + "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\na=msid:PA_1|TR_a TR_a\r\n";
        // Only 97 is in the table. 101 is not, and the application section has no numeric payload
        // type at all, so both come through unchanged.
        QTest::newRow("each section by its payload type, others untouched")
            << head + "m=video 9 UDP/TLS/RTP/SAVPF 97\r\na=mid:1\r\n"
                      "m=audio 0 UDP/TLS/RTP/SAVPF 101\r\na=mid:2\r\n"
                      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:3\r\n"
            << head + "m=video 9 UDP/TLS/RTP/SAVPF 97\r\na=mid:1\r\na=msid:PA_1|TR_v TR_v\r\n"
                      "m=audio 0 UDP/TLS/RTP/SAVPF 101\r\na=mid:2\r\n"
                      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:3\r\n";
        QTest::newRow("bare line feeds come out as CRLF")
            << head + "m=audio 9 UDP/TLS/RTP/SAVPF 96\na=mid:0\n"
            << head + "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\na=msid:PA_1|TR_a TR_a\r\n";
    }
    void msidIsWrittenIntoOurDescriptions()
    {
        QFETCH(QString, sdp);
        QFETCH(QString, expected);
        // Keyed by payload type, the number at the end of the m-line, and not by mid or position.
        const QHash<int, sdp::Msid> promised{
            {96, {QStringLiteral("PA_1|TR_a"), QStringLiteral("TR_a")}},
            {97, {QStringLiteral("PA_1|TR_v"), QStringLiteral("TR_v")}},
        };
        QCOMPARE(sdp::withMsids(sdp, promised), expected);
    }

    void msidIsReadFromThePeersDescription_data()
    {
        QTest::addColumn<QString>("mid");
        QTest::addColumn<QString>("streamId");
        QTest::addColumn<QString>("trackId");
        QTest::newRow("a=msid line")
            << QStringLiteral("0") << QStringLiteral("PA_x|TR_y") << QStringLiteral("TR_y");
        QTest::newRow("only on an a=ssrc line")
            << QStringLiteral("1") << QStringLiteral("stream") << QStringLiteral("track");
        // An msid line with a stream and no track gives an empty track id; the stream id is not
        // copied into it.
        QTest::newRow("stream only")
            << QStringLiteral("2") << QStringLiteral("lonely") << QStringLiteral("");
        QTest::newRow("none") << QStringLiteral("3") << QStringLiteral("") << QStringLiteral("");
        // Neither an unknown mid nor an empty one is an error: both give an empty Msid, the same
        // result as a section without any msid.
        QTest::newRow("no such mid")
            << QStringLiteral("9") << QStringLiteral("") << QStringLiteral("");
        QTest::newRow("empty mid")
            << QStringLiteral("") << QStringLiteral("") << QStringLiteral("");
    }
    void msidIsReadFromThePeersDescription()
    {
        QFETCH(QString, mid);
        QFETCH(QString, streamId);
        QFETCH(QString, trackId);
        // Mid 0 carries both forms with different values, so its row shows that the a=msid line
        // wins over the ssrc line. Mid 1 has only the ssrc form, mid 2 a stream without a track,
        // and mid 3 nothing.
        const QString peer = QStringLiteral(
            "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
            "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=msid:PA_x|TR_y TR_y\r\n"
            "a=ssrc:5 msid:wrong wrong\r\n"
            "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=ssrc:7 msid:stream track\r\n"
            "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:2\r\na=msid:lonely\r\n"
            "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:3\r\n");
        // The parentheses around the braces are needed: the preprocessor would otherwise split the
        // macro's argument at the comma inside them.
        QCOMPARE(sdp::msidOfMid(peer, mid), (sdp::Msid{streamId, trackId}));
    }

    // Qt Test runs this once before everything else. A connection with the default configuration
    // serves as the probe.
    void initTestCase() { gstreamer = PeerConnection().isValid(); }
    void init()
    {
        // The tests on plain SDP text are recognised by the start of their name, so a new one that
        // needs no GStreamer has to begin with msid or it is skipped along with the rest.
        if (!gstreamer && !QByteArray(QTest::currentTestFunction()).startsWith("msid"))
            QSKIP("GStreamer's WebRTC elements are not installed");
    }

    // The receiver learns each track's kind, mid and msid, hears the tone, sees the pictures,
    // and both sides count the bytes.
    void mediaFlowsToTheReceiver()
    {
        Call call;
        // The spies have to exist before start(), because the tracks are announced while it runs
        // and a spy records only what is emitted after its creation.
        QSignalSpy added(&call.b, &PeerConnection::remoteTrackAdded);
        QSignalSpy sendingErrors(&call.a, &PeerConnection::errorOccurred);
        QSignalSpy receivingErrors(&call.b, &PeerConnection::errorOccurred);
        QVERIFY(call.start(true));
        // start() has already seen two tracks in the list; this adds that each was announced once
        // and not again.
        QCOMPARE(added.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(call.a.connectionState(), ConnectionState::connected, 5000);

        const auto sentAudio = call.a.localTrack(call.audio);
        const auto sentVideo = call.a.localTrack(call.video);
        // Checked before the results are dereferenced below.
        QVERIFY(sentAudio && sentVideo);
        QVERIFY(!sentAudio->mid.isEmpty());
        // The mid is what pairs a sender's track with the receiver's, so two tracks must never
        // share one.
        QVERIFY(sentAudio->mid != sentVideo->mid);
        QCOMPARE(call.heard.mid, sentAudio->mid);
        QCOMPARE(call.heard.codec, QStringLiteral("OPUS"));
        QCOMPARE(call.heard.streamId, QStringLiteral("stream-a"));
        QCOMPARE(call.heard.trackId, QStringLiteral("mic-a"));
        QCOMPARE(call.seen.mid, sentVideo->mid);
        QCOMPARE(call.seen.codec, QStringLiteral("VP8"));
        QCOMPARE(call.seen.trackId, QStringLiteral("cam-a"));
        QVERIFY(call.a.localDescription().contains(QStringLiteral("a=msid:stream-a mic-a")));

        QVERIFY(call.hearsTone());
        // The sink has been attached since start(), so the spy counts only frames arriving from
        // now on. Three of them show a moving stream rather than one picture left standing.
        QSignalSpy frames(&call.sink, &QVideoSink::videoFrameChanged);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 5000);
        QCOMPARE(call.sink.videoFrame().size(), QSize(320, 240));
        QCOMPARE(call.sink.videoFrame().pixelFormat(), QVideoFrameFormat::Format_YUV420P);

        // The outbound entry is matched by the id that addAudioTrack() returned, which checks that
        // the statistics are assigned to the right local track and not merely that something was
        // sent.
        const auto sent = await(call.a.stats());
        const auto sentStream = std::find_if(sent.begin(), sent.end(), [&](const RtpStats &s) {
            return s.outbound && s.localTrackId == call.audio;
        });
        QVERIFY(sentStream != sent.end());
        QVERIFY(sentStream->bytes > 0);
        const auto received = await(call.b.stats());
        QVERIFY(std::any_of(received.begin(), received.end(),
                            [](const RtpStats &s) { return !s.outbound && s.bytes > 0; }));

        // A peer's nonsense candidates are dropped without harm to the running call.
        QTest::ignoreMessage(QtWarningMsg, "ignoring a malformed ICE candidate");
        // Each ignoreMessage() covers one warning, and the test fails if an expected one does not
        // come. Two calls therefore demand at least two such warnings from the three candidates
        // below.
        QTest::ignoreMessage(QtWarningMsg, "ignoring a malformed ICE candidate");
        // Three kinds of nonsense: a candidate cut off after its transport, a well-formed one for
        // m-line -1, and text that is no candidate.
        call.b.addIceCandidate(0, QStringLiteral("candidate:1 1 UDP nonsense"));
        call.b.addIceCandidate(-1, QStringLiteral("candidate:1 1 UDP 1 10.0.0.1 9 typ host"));
        call.b.addIceCandidate(0, QStringLiteral("not a candidate"));
        QVERIFY(call.hearsTone());
        QCOMPARE(sendingErrors.count(), 0);
        QCOMPARE(receivingErrors.count(), 0);
    }

    // Silencing on either side keeps the stream running and comes back when undone.
    void silencingKeepsTheStream_data()
    {
        QTest::addColumn<bool>("atSender");
        QTest::newRow("sender mutes") << true;
        QTest::newRow("receiver turns the volume down") << false;
    }
    void silencingKeepsTheStream()
    {
        QFETCH(bool, atSender);
        Call call;
        QVERIFY(call.start(false));
        QVERIFY(call.hearsTone());

        // Hides which side does the silencing. On the sender it is the mute flag; on the receiver
        // a volume of 0.0, with 1.0 to undo it. Both setters report success, which the test
        // verifies each time.
        const auto silence = [&](bool on) {
            return atSender ? call.a.setTrackMuted(call.audio, on)
                            : call.b.setTrackVolume(call.heard.id, on ? 0.0 : 1.0);
        };
        QVERIFY(silence(true));
        QVERIFY(call.hearsSilence());
        // Created only after silence was heard, so that it counts level reports from the silenced
        // stream alone. A stream that had ended would also read as quiet, and only these
        // continuing reports tell the two apart.
        QSignalSpy levels(&call.b, &PeerConnection::audioLevel);
        QTest::qWait(400);
        QVERIFY2(levels.count() > 2, "the silenced stream stopped");
        QVERIFY(call.b.audioRmsDb(call.heard.id) < quiet);

        QVERIFY(silence(false));
        QVERIFY(call.hearsTone());
    }

    void mutedVideoSendsBlackFrames()
    {
        Call call;
        QVERIFY(call.start(true));
        // The colour bars have to be seen first, or the dark frame awaited below could be one from
        // before the pictures started.
        QVERIFY(call.seesFrame([](double luma) { return luma > 60; }));
        QVERIFY(call.a.setTrackMuted(call.video, true));
        QCOMPARE(call.a.localTrack(call.video)->muted, true);
        // Black in video-range YUV has a luma of 16, below the limit of 24. The lower bound
        // rejects the -1 that lumaMean() returns for a frame it could not read.
        QVERIFY(call.seesFrame([](double luma) { return luma >= 0 && luma < 24; }));
        QVERIFY(call.a.setTrackMuted(call.video, false));
        QVERIFY(call.seesFrame([](double luma) { return luma > 60; }));
    }

    // A removed track stops and its m-line goes inactive; a new one is negotiated on the same
    // connection and heard.
    void tracksGoAndCome()
    {
        Call call;
        QVERIFY(call.start(false));
        QVERIFY(call.hearsTone());

        QVERIFY(call.a.removeTrack(call.audio));
        // The id is spent after the first removal, so a second one reports false.
        QVERIFY(!call.a.removeTrack(call.audio));
        QVERIFY(call.a.localTracks().isEmpty());
        await(negotiate(call.a, call.b));
        QVERIFY(call.b.remoteDescription().contains(QStringLiteral("a=inactive")));
        // call.heard still names the removed track; asking for the level of that old id must now
        // give a quiet reading.
        QVERIFY(call.hearsSilence());

        // Created after the first track was announced, so the first entry it records belongs to
        // the new one.
        QSignalSpy added(&call.b, &PeerConnection::remoteTrackAdded);
        const QString again =
            call.a.addAudioTrack(sine, {QStringLiteral("stream-a"), QStringLiteral("mic-b")});
        QVERIFY(!again.isEmpty());
        await(negotiate(call.a, call.b));
        QTRY_VERIFY_WITH_TIMEOUT(!added.isEmpty(), 8000);
        const auto track = added.first().first().value<RemoteTrackInfo>();
        QCOMPARE(track.trackId, QStringLiteral("mic-b"));
        // Uses the id from the signal, because hearsTone() would still listen to the old track.
        QTRY_VERIFY_WITH_TIMEOUT(call.b.audioRmsDb(track.id) > loud, 5000);
    }

    // A source that starts slowly leaves the first offer without naming its stream, and the
    // answer's first m-line is the data channels': webrtcbin on the receiving side has nowhere
    // to put that stream and would fail on it, so it is dropped there. The sender asks for a new
    // offer once the stream is known, and then it plays.
    void streamOfferedBeforeItsSourceStarted()
    {
        PeerConnection a{testConfig()};
        PeerConnection b{testConfig()};
        trickle(a, b);
        QVERIFY(a.createDataChannel(QStringLiteral("_reliable")));
        await(negotiate(a, b)); // the data channels take the first m-line
        // The threshold is in nanoseconds: the queue lets nothing out until it holds 2.5 seconds
        // of sound. The three limits are set to 0, meaning none, since the queue's default limit
        // of one second would fill it before the threshold was reached.
        const QString slow = QStringLiteral(
            "audiotestsrc is-live=true wave=sine freq=440 volume=0.5 ! queue "
            "min-threshold-time=2500000000 max-size-time=0 max-size-bytes=0 max-size-buffers=0");
        QVERIFY(!a.addAudioTrack(slow, {QStringLiteral("stream-a"), QStringLiteral("mic-a")})
                     .isEmpty());
        // Watching from here leaves out whatever addAudioTrack() emitted before it returned. The
        // signal awaited below is the one that follows the late start of the source.
        QSignalSpy again(&a, &PeerConnection::negotiationNeeded);
        await(negotiate(a, b));
        // Confirms the situation the test is about. If the source had started in time, the offer
        // would name its stream and the rest would prove nothing.
        QVERIFY(!a.localDescription().contains(QStringLiteral("a=ssrc:")));
        QTRY_VERIFY_WITH_TIMEOUT(!again.isEmpty(), 8000);
        QTest::qWait(500); // the unannounced stream reaches b meanwhile
        QVERIFY(b.remoteTracks().isEmpty());
        await(negotiate(a, b));
        // The second offer names the stream, and only this round lets b announce the track.
        QVERIFY(a.localDescription().contains(QStringLiteral("a=ssrc:")));
        QTRY_COMPARE_WITH_TIMEOUT(b.remoteTracks().size(), qsizetype(1), 8000);
        const QString heard = b.remoteTracks().first().id;
        QTRY_VERIFY_WITH_TIMEOUT(b.audioRmsDb(heard) > loud, 5000);
    }

    // A track taken away while its offer is still unanswered: webrtcbin holds its stream at the
    // pad until then, and stopping it must not wait for that.
    void trackRemovedBeforeItsAnswer()
    {
        Call call;
        QVERIFY(call.start(false));
        const QString late =
            call.a.addAudioTrack(sine, {QStringLiteral("stream-a"), QStringLiteral("mic-late")});
        QVERIFY(!late.isEmpty());
        (void)await(call.a.createOffer());
        // Gives the new source time to start and its data time to reach the connection while the
        // offer is still open.
        QTest::qWait(300);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(call.a.removeTrack(late));
        // The answer is made further down in this same function, so a removal that waited for it
        // would block here. The limit only has to tell a prompt return from such a wait.
        QVERIFY(timer.elapsed() < 2000);
        // The offer made for the late track is still carried through to its answer, so the removal
        // must not upset the round in progress.
        await(call.b.setRemoteDescription(SdpType::offer, call.a.localDescription()));
        const QString answer = await(call.b.createAnswer());
        await(call.a.setRemoteDescription(SdpType::answer, answer));
        // The first track was not touched and has to keep playing through all of this.
        QVERIFY(call.hearsTone());
    }

    void brokenRemoteDescriptionIsRefused_data()
    {
        // The type travels through the table as an int and is turned back into an SdpType in the
        // test.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("sdp");
        const int offer = int(SdpType::offer);
        QTest::newRow("empty") << offer << QString();
        QTest::newRow("prose") << offer << QStringLiteral("hello, this is not SDP");
        QTest::newRow("no origin") << offer << QStringLiteral("v=0\r\ns=-\r\nt=0 0\r\n");
        QTest::newRow("media line without formats")
            << offer
            << QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio\r\n");
        QTest::newRow("media without ICE or DTLS")
            << offer
            << QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                              "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\na=recvonly\r\n"
                              "a=rtpmap:96 OPUS/48000/2\r\n");
        // Filled in by the test: a real offer passed off as an answer.
        QTest::newRow("answer without an offer") << int(SdpType::answer) << QString();
    }
    void brokenRemoteDescriptionIsRefused()
    {
        QFETCH(int, type);
        QFETCH(QString, sdp);
        PeerConnection pc(testConfig());
        // QFETCH makes a local copy, so the text can be filled in here. It is a real description
        // from another connection, which leaves the wrong type, with no offer outstanding on pc,
        // as the reason for the refusal.
        if (type == int(SdpType::answer)) {
            PeerConnection other(testConfig());
            other.addAudioTrack(sine);
            sdp = await(other.createOffer());
        }
        // Only a NegotiationError counts as a refusal; an exception of another type would escape
        // and fail the test.
        bool refused = false;
        try {
            await(pc.setRemoteDescription(SdpType(type), sdp));
        } catch (const NegotiationError &) {
            refused = true;
        }
        QVERIFY(refused);
        // Still usable afterwards.
        pc.addAudioTrack(sine);
        // A refused description must not leave the connection stuck: it still takes a track and
        // produces an offer with an audio section.
        QVERIFY(await(pc.createOffer()).contains(QStringLiteral("m=audio")));
    }

    // Channels created before the offer open on both sides and carry bytes both ways.
    void dataChannelsCarryMessages()
    {
        PeerConnection a(testConfig());
        PeerConnection b(testConfig());
        trickle(a, b);
        QVERIFY(a.createDataChannel(QStringLiteral("_reliable")));
        QVERIFY(a.createDataChannel(QStringLiteral("_lossy"), false));
        // Sending on a channel that has not opened is refused and not queued. The single message
        // that b receives later, with other content, confirms it.
        QVERIFY(!a.sendData(QStringLiteral("_reliable"), "too early"));
        QSignalSpy received(&b, &PeerConnection::dataReceived);
        QSignalSpy answered(&a, &PeerConnection::dataReceived);
        await(negotiate(a, b));
        // Both ends have to be open before anything is sent, and the two sides do not get there at
        // the same moment.
        QTRY_COMPARE_WITH_TIMEOUT(a.openDataChannels().size(), qsizetype(2), 8000);
        QTRY_COMPARE_WITH_TIMEOUT(b.openDataChannels().size(), qsizetype(2), 5000);

        // The length is given because the bytes begin with a zero, where a plain C string would
        // end. The ten bytes are the nine written here and the literal's own terminating zero, so
        // the message also ends in one.
        const QByteArray binary("\x00\x01packet\xff", 10);
        QVERIFY(a.sendData(QStringLiteral("_reliable"), binary));
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);
        QCOMPARE(received.first().at(0).toString(), QStringLiteral("_reliable"));
        QCOMPARE(received.first().at(1).toByteArray(), binary);
        // The reply takes the other channel, so each channel and each direction is used once.
        QVERIFY(b.sendData(QStringLiteral("_lossy"), "back"));
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 5000);
        QCOMPARE(answered.first().at(0).toString(), QStringLiteral("_lossy"));
        QCOMPARE(answered.first().at(1).toByteArray(), QByteArray("back"));
        QVERIFY(!a.sendData(QStringLiteral("no such channel"), "x"));
    }

    // A step under way when its connection goes ends with an error, not never.
    void closingEndsAStepUnderWay_data()
    {
        QTest::addColumn<bool>("withTrack");
        QTest::newRow("waiting for webrtcbin") << false;
        QTest::newRow("waiting for the track's first frames") << true;
    }
    void closingEndsAStepUnderWay()
    {
        QFETCH(bool, withTrack);
        auto pc = std::make_unique<PeerConnection>(testConfig());
        if (withTrack)
            pc->addAudioTrack(sine);
        // The step is started and kept but not awaited, so it is still suspended when the next
        // line destroys the connection under it.
        auto offer = pc->createOffer();
        pc.reset();
        bool ended = false;
        try {
            await(std::move(offer), 3000);
        } catch (const NegotiationError &) {
            // Only a NegotiationError counts here. The wait has its own bound of 3000 so that a
            // step which never ends does not hold up the run.
            ended = true;
        }
        QVERIFY(ended);
    }

    // The sender's size and rate change mid-call; the receiver's decoder follows.
    void videoEncodingChangesMidCall()
    {
        Call call;
        QVERIFY(call.start(true));
        QTRY_COMPARE_WITH_TIMEOUT(call.sink.videoFrame().size(), QSize(320, 240), 5000);
        // Halves width and height without another negotiate(): the new size has to reach the
        // receiver within the running stream.
        QVERIFY(call.a.setVideoEncoding(call.video, {150'000, 10, 160, 120}));
        QTRY_COMPARE_WITH_TIMEOUT(call.sink.videoFrame().size(), QSize(160, 120), 5000);
        // An audio track has no video encoding, so its id is refused.
        QVERIFY(!call.a.setVideoEncoding(call.audio, {}));
    }

    // A → relay's receiving side → relay's sending side → C, the relay never decoding: C hears
    // A's tone, sees A's pictures, and gets the msid the relay chose. Either end of the relay may
    // go first.
    void forwardingRelaysWithoutDecoding_data()
    {
        QTest::addColumn<bool>("receivingSideGoesFirst");
        QTest::newRow("source mutes, sending side goes first") << false;
        QTest::newRow("receiving side goes first") << true;
    }
    void forwardingRelaysWithoutDecoding()
    {
        QFETCH(bool, receivingSideGoesFirst);
        Call call; // B is the relay's receiving side
        QVERIFY(call.start(true));
        // Declared after call and so destroyed before it. In the row that does not reset the
        // receiver, this is what makes the sending side go first.
        PeerConnection relay(testConfig());
        PeerConnection c(testConfig());
        trickle(relay, c);
        QSignalSpy relayErrors(&relay, &PeerConnection::errorOccurred);
        // Differs from the ids that A used, so finding it at C shows that the relay's choice was
        // announced and not the source's.
        const QString streamId = QStringLiteral("PA_alice|TR_mic");
        const QString audio =
            relay.addForwardedTrack(call.b, call.heard.id, {streamId, QStringLiteral("TR_mic")});
        const QString video = relay.addForwardedTrack(
            call.b, call.seen.id, {QStringLiteral("PA_alice|TR_cam"), QStringLiteral("TR_cam")});
        QVERIFY(!audio.isEmpty());
        QVERIFY(!video.isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "cannot forward remote track \"remote-none\"");
        QVERIFY(relay.addForwardedTrack(call.b, QStringLiteral("remote-none")).isEmpty());
        QVERIFY(!relay.setTrackMuted(audio, true)); // a forwarded track follows its source

        await(negotiate(relay, c));
        QTRY_COMPARE_WITH_TIMEOUT(c.remoteTracks().size(), qsizetype(2), 8000);
        const auto heard = *remoteOfKind(c, MediaKind::audio);
        const auto seen = *remoteOfKind(c, MediaKind::video);
        QCOMPARE(heard.streamId, streamId);
        QTRY_VERIFY_WITH_TIMEOUT(c.audioRmsDb(heard.id) > loud, 5000);
        QVideoSink sink;
        QVERIFY(c.attachVideoSink(seen.id, &sink));
        // C joins a VP8 stream that is already running and can show nothing until a key frame
        // reaches it, hence the wait for a first valid frame.
        QTRY_VERIFY_WITH_TIMEOUT(sink.videoFrame().isValid(), 5000);
        QCOMPARE(sink.videoFrame().size(), QSize(320, 240));
        // Checked before the relay is taken apart, so it covers the forwarding itself and not the
        // teardown.
        QCOMPARE(relayErrors.count(), 0);

        if (receivingSideGoesFirst) {
            // Destroys the source connection while the relay is still forwarding from it. call.b
            // must not be touched from here on.
            call.receiver.reset();
        } else {
            // The relay passes the source's silence on.
            call.a.setTrackMuted(call.audio, true);
        }
        // Both rows end the same way for C: silence, either passed on from a muted source or
        // because nothing comes any more.
        QTRY_VERIFY_WITH_TIMEOUT(c.audioRmsDb(heard.id) < quiet, 5000);
        // Removing a forwarded track has to succeed even when its source connection is already
        // gone.
        QVERIFY(relay.removeTrack(video));
    }
};

// The application this creates provides the event loop that the waits above run, and through which
// queued signals arrive.
QTEST_MAIN(TstGstPeer)
#include "tst_gst_peer.moc"
