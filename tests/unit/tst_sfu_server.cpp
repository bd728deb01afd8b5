/*
 * Runs a real signalling server for each test and drives it with WebSocket clients that exchange
 * protobuf requests and responses. init() builds the server with a plain-text token check, an
 * offer hook and short ping limits; a test then makes addresses with url(), opens Client links and
 * reads what each has collected. Everything arrives asynchronously, so the checks wait with the
 * QTRY macros, which run the event loop until a response, a close or a hook call has come in.
 * Effects on the server's side are seen through m_offers, the participantLeft signal and room().
 */
#include "livekit/signal_codec.h"
#include "sfu/sfu_server.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>

using namespace devserver::sfu;
namespace codec = orvell::media::livekit;

namespace {

// A client link that keeps every response it receives.
struct Client {
    QWebSocket socket;
    // In order of arrival. Nothing is taken out again, so has() stays true once a kind has come.
    std::vector<livekit::SignalResponse> received;
    // Set by the disconnected signal, also when the server refuses the link, which the refusal
    // test waits for.
    bool closed = false;

    explicit Client(const QUrl &url)
    {
        // Both handlers are connected before the socket opens, so no early response is missed.
        // They capture this, so the object has to stay where it was built.
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &f) {
            const codec::DecodedResponse decoded = codec::decodeResponse(f);
            if (decoded.ok())
                received.push_back(decoded.message);
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        socket.open(url);
    }
    void send(const livekit::SignalRequest &request)
    {
        socket.sendBinaryMessage(*codec::encodeRequest(request));
    }
    bool has(livekit::SignalResponse::MessageCase kind) const
    {
        return std::any_of(received.begin(), received.end(),
                           [kind](const auto &r) { return r.message_case() == kind; });
    }
    // Searches from the newest backwards. The reference points into the vector, so it holds only
    // until another response is stored: use it before the event loop runs again.
    const livekit::SignalResponse &last(livekit::SignalResponse::MessageCase kind) const
    {
        for (auto it = received.rbegin(); it != received.rend(); ++it) {
            if (it->message_case() == kind)
                return *it;
        }
        // Static, so that the reference outlives the call. Its fields read as defaults, which is
        // why sid() is empty before a join has come.
        static const livekit::SignalResponse none;
        return none;
    }
    QString sid() const
    {
        return QString::fromStdString(
            last(livekit::SignalResponse::kJoin).join().participant().sid());
    }
};

} // namespace

// The loopback media server's signalling endpoint over real sockets: admission by token, the
// join and the others' updates, pings, tracks, the media hooks, leaving, silence and resuming.
class TestSfuServer : public QObject {
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    // One entry per offer handed to the hook: the sender's sid, a space, the SDP.
    QStringList m_offers;

    // Tokens are "ok:<identity>:<room>" here; anything else is refused.
    static std::optional<Admission> verify(const QString &token)
    {
        // "ok:1:room" gives identity "1", name "Имя 1" and room "room". An empty token splits into
        // a single empty part and fails the count; "forged:1:room" has three parts but fails on
        // the first.
        const QStringList parts = token.split(QLatin1Char(':'));
        if (parts.size() != 3 || parts[0] != QLatin1String("ok"))
            return std::nullopt;
        return Admission{parts[1], QStringLiteral("Имя ") + parts[1], parts[2]};
    }

    QUrl url(const QString &token, const QString &path = QStringLiteral("/rtc"),
             const QString &extra = QString()) const
    {
        QUrl url = m_server->url();
        url.setPath(path);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("access_token"), token);
        query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("13"));
        // Each pair is cut at its first equals sign: "reconnect=1&sid=X" adds reconnect with 1 and
        // sid with X. An empty extra adds nothing.
        for (const QString &pair : extra.split(QLatin1Char('&'), Qt::SkipEmptyParts))
            query.addQueryItem(pair.section(QLatin1Char('='), 0, 0),
                               pair.section(QLatin1Char('='), 1));
        url.setQuery(query);
        return url;
    }

private slots:
    void init()
    {
        // Runs before each test function and each data row, so a case never sees the rooms of the
        // one before.
        MediaHooks hooks;
        hooks.offer = [this](Room &, const QString &sid, const livekit::SessionDescription &sd) {
            m_offers << sid + QLatin1Char(' ') + QString::fromStdString(sd.sdp());
        };
        // The test object is shared by the cases, so the offers of an earlier one would otherwise
        // linger.
        m_offers.clear();
        m_server = std::make_unique<Server>(&TestSfuServer::verify, hooks);
        JoinSettings settings;
        // In seconds, and short so that the silence test ends soon. The clients send no ping
        // requests by themselves, so the other tests have to be done with a link before it has
        // been silent for 2 s.
        settings.pingInterval = 1;
        settings.pingTimeout = 2;
        m_server->setJoinSettings(settings);
        QVERIFY(m_server->listen());
    }
    // The clients and signal spies are locals of the tests, so they are gone before the server is.
    void cleanup() { m_server.reset(); }

    void refusesBadTokensAndPaths_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("path");
        QTest::newRow("forged token") << "forged:1:room"
                                      << "/rtc";
        QTest::newRow("no token") << ""
                                  << "/rtc";
        QTest::newRow("other path") << "ok:1:room"
                                    << "/rtc/v1";
    }
    void refusesBadTokensAndPaths()
    {
        QFETCH(QString, token);
        QFETCH(QString, path);
        // The path row carries a good token and the token rows a good path, so each row has one
        // reason to be refused.
        Client client(url(token, path));
        QTRY_VERIFY(client.closed);
        QVERIFY(client.received.empty());
        // A refused link must leave no room behind, though two of the rows name this one.
        QVERIFY(!m_server->room(QStringLiteral("room")));
    }

    void joinTracksPingsAndLeave()
    {
        // Attached before anyone joins, so the count at the end covers the whole test.
        QSignalSpy left(m_server.get(), &Server::participantLeft);
        Client anna(url("ok:1:room"));
        QTRY_VERIFY(anna.has(livekit::SignalResponse::kJoin));
        // A reference into Anna's responses: good for the checks below, which do not run the event
        // loop, but not past the next wait.
        const livekit::JoinResponse &join = anna.last(livekit::SignalResponse::kJoin).join();
        QCOMPARE(join.participant().identity(), "1");
        QCOMPARE(QString::fromStdString(join.participant().name()), QStringLiteral("Имя 1"));
        QCOMPARE(join.ping_interval(), 1);

        Client boris(url("ok:2:room"));
        QTRY_VERIFY(boris.has(livekit::SignalResponse::kJoin));
        // The one other participant is Anna; Boris himself is not counted.
        QCOMPARE(boris.last(livekit::SignalResponse::kJoin).join().other_participants_size(), 1);
        QTRY_VERIFY(anna.has(livekit::SignalResponse::kUpdate));

        // Garbage does not break the link.
        anna.socket.sendBinaryMessage(QByteArray("\xff\xff\xff", 3));
        // The pong is the proof that the link outlived the three bytes: it has to echo the 4242
        // sent here.
        livekit::SignalRequest ping;
        ping.mutable_ping_req()->set_timestamp(4242);
        anna.send(ping);
        QTRY_VERIFY(anna.has(livekit::SignalResponse::kPongResp));
        QCOMPARE(anna.last(livekit::SignalResponse::kPongResp).pong_resp().last_ping_timestamp(),
                 4242);

        livekit::SignalRequest add;
        // The first call selects the request's kind and the later ones return the same submessage,
        // so the three lines fill one request.
        add.mutable_add_track()->set_cid("mic");
        add.mutable_add_track()->set_type(livekit::AUDIO);
        add.mutable_add_track()->set_source(livekit::MICROPHONE);
        anna.send(add);
        QTRY_VERIFY(anna.has(livekit::SignalResponse::kTrackPublished));
        QCOMPARE(anna.last(livekit::SignalResponse::kTrackPublished).track_published().cid(),
                 "mic");

        livekit::SignalRequest offer;
        offer.mutable_offer()->set_type("offer");
        offer.mutable_offer()->set_sdp("v=0");
        anna.send(offer);
        QTRY_COMPARE(m_offers, QStringList{anna.sid() + QStringLiteral(" v=0")});

        livekit::SignalRequest leave;
        leave.mutable_leave()->set_reason(livekit::CLIENT_INITIATED);
        boris.send(leave);
        QTRY_COMPARE(left.size(), 1);
        // Boris only sends the leave; it is the server that ends the link.
        QTRY_VERIFY(boris.closed);
        // Boris's arrival has already sent Anna an update, so the newest one is read.
        const auto &update = anna.last(livekit::SignalResponse::kUpdate).update();
        QCOMPARE(update.participants(0).identity(), "2");
        QCOMPARE(update.participants(0).state(), livekit::ParticipantInfo::DISCONNECTED);
    }

    void silentLinksAreDropped()
    {
        QSignalSpy left(m_server.get(), &Server::participantLeft);
        Client anna(url("ok:1:quiet"));
        QTRY_VERIFY(anna.has(livekit::SignalResponse::kJoin));
        // No pings for longer than the timeout of 2 s.
        QTRY_VERIFY_WITH_TIMEOUT(anna.closed, 5000);
        // Checked without waiting: the leave has to be reported, and the empty room dropped, by
        // the time the client sees the close.
        QCOMPARE(left.size(), 1);
        QVERIFY(!m_server->room(QStringLiteral("quiet")));
    }

    void resume()
    {
        Client anna(url("ok:1:room"));
        Client boris(url("ok:2:room"));
        QTRY_VERIFY(anna.has(livekit::SignalResponse::kJoin));
        QTRY_VERIFY(boris.has(livekit::SignalResponse::kJoin));
        // Copied now, since it names the place through all the links that follow.
        const QString sid = anna.sid();

        // The same participant on a new link keeps its place; the old link is closed.
        Client again(
            url("ok:1:room", QStringLiteral("/rtc"), QStringLiteral("reconnect=1&sid=") + sid));
        QTRY_VERIFY(again.has(livekit::SignalResponse::kReconnect));
        QTRY_VERIFY(anna.closed);
        QVERIFY(m_server->room(QStringLiteral("room"))->participant(sid));
        livekit::SignalRequest ping;
        ping.mutable_ping_req()->set_timestamp(7);
        again.send(ping);
        QTRY_VERIFY(again.has(livekit::SignalResponse::kPongResp));

        // A link that dies without a leave keeps the place for the grace period; the resumed
        // participant hears what changed meanwhile.
        m_server->setResumeGrace(std::chrono::milliseconds(800));
        // Attached after the first resume, so it counts only those who leave from here on.
        QSignalSpy left(m_server.get(), &Server::participantLeft);
        const QString borisSid = boris.sid();
        again.socket.abort();
        // Time for the server to notice the dead link, yet well within the 800 ms.
        QTest::qWait(200);
        QVERIFY(m_server->room(QStringLiteral("room"))->participant(sid));
        Client carol(url("ok:4:room"));
        QTRY_VERIFY(carol.has(livekit::SignalResponse::kJoin));
        Client third(
            url("ok:1:room", QStringLiteral("/rtc"), QStringLiteral("reconnect=1&sid=") + sid));
        // The grace is still running here, so Carol's join above has to fit into it too.
        QTRY_VERIFY(third.has(livekit::SignalResponse::kReconnect));
        QTRY_VERIFY(third.has(livekit::SignalResponse::kUpdate));
        // The two are Boris, who was there before, and Carol, who joined while the link was dead.
        QCOMPARE(third.last(livekit::SignalResponse::kUpdate).update().participants_size(), 2);
        // Without a resume, the grace runs out and the participant leaves.
        boris.socket.abort();
        QTRY_COMPARE_WITH_TIMEOUT(left.size(), 1, 3000);
        // Argument 1 is the sid. Had the resume not stopped the first grace, that participant
        // would have left before Boris. The 800 ms also run out before the 2 s ping timeout can
        // drop the other silent links.
        QCOMPARE(left.first().at(1).toString(), borisSid);
        QVERIFY(m_server->room(QStringLiteral("room"))->participant(sid));

        // Someone else's sid, or one that is gone, cannot be resumed: join afresh.
        Client stranger(
            url("ok:3:room", QStringLiteral("/rtc"), QStringLiteral("reconnect=1&sid=") + sid));
        // The token is good, but for identity 3, while the sid belongs to identity 1. The refusal
        // comes as a leave message, and then the link is closed.
        QTRY_VERIFY(stranger.has(livekit::SignalResponse::kLeave));
        QCOMPARE(stranger.last(livekit::SignalResponse::kLeave).leave().action(),
                 livekit::LeaveRequest::RECONNECT);
        QTRY_VERIFY(stranger.closed);
        // The failed attempt must not disturb the place it named.
        QVERIFY(m_server->room(QStringLiteral("room"))->participant(sid));
    }
};

QTEST_GUILESS_MAIN(TestSfuServer)
#include "tst_sfu_server.moc"
