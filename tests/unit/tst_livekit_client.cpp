// The signalling client against a fake media server on 127.0.0.1 that speaks the same codec:
// the join handshake and its failures, offer/answer and trickle both ways, the keep-alive and
// its verdict on a silent server, resume with a refreshed token, and frames a broken server may
// send. The fake checks the room token from the join URL the way the loopback server will.

#include "livekit/access_token.h"
#include "livekit/signal_client.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>

namespace lk = ::livekit;
using namespace orvell::media::livekit;
using namespace std::chrono_literals;

namespace {

// roomToken() signs with this pair and FakeServer::accept() verifies with it, so both have to
// change together.
const QString kKey = QStringLiteral("APIfake");
const QByteArray kSecret = QByteArrayLiteral("fake-server-secret");

// Signed anew on each call and valid for ten minutes. Two calls need not give the same text, so a
// test that compares the token keeps one in a variable.
QString roomToken()
{
    Grants grants;
    grants.identity = QStringLiteral("ada");
    grants.name = QStringLiteral("Ada");
    grants.room = QStringLiteral("lobby");
    return AccessToken::sign(grants, kKey, kSecret, 600s);
}

// What the server does with a new connection before anything else.
enum class Greeting {
    Normal,    // join, or reconnect when resuming
    Leave,     // refuses with a leave
    WrongKind, // reconnect to a join, join to a resume
    Offer,     // an offer where the join belongs
    Garbage,   // bytes that are no message
    Close,     // closes the socket
    Silent,    // says nothing
};

lk::SignalResponse joinResponse()
{
    lk::SignalResponse response;
    auto *join = response.mutable_join();
    join->mutable_room()->set_name("lobby");
    join->mutable_room()->set_sid("RM_lobby");
    join->mutable_participant()->set_sid("PA_ada");
    // The sid and identity match the name in roomToken() and the sid the resume tests ask for.
    join->mutable_participant()->set_identity("ada");
    auto *bob = join->add_other_participants();
    bob->set_sid("PA_bob");
    bob->set_identity("bob");
    join->add_ice_servers()->add_urls("stun:127.0.0.1:3478");
    // In seconds, and short on purpose: the keep-alive test waits in real time for several pings
    // and then for the timeout.
    join->set_ping_interval(1);
    join->set_ping_timeout(2);
    return response;
}

// Names a turn: server where the join names a stun: one, so the resume test can tell whose ICE
// servers it was given.
lk::SignalResponse reconnectResponse()
{
    lk::SignalResponse response;
    response.mutable_reconnect()->add_ice_servers()->add_urls("turn:127.0.0.1:3478");
    return response;
}

// The sid serves as a marker by which a test recognises this one message among others.
lk::SignalResponse participantUpdate(const std::string &sid)
{
    lk::SignalResponse response;
    auto *info = response.mutable_update()->add_participants();
    info->set_sid(sid);
    info->set_state(lk::ParticipantInfo::ACTIVE);
    return response;
}

// Serves one client at a time and keeps a record of what it saw. Tests set greeting and
// afterGreeting before a connection arrives, may switch answerPings at any time, and read urls,
// requests and tokenAccepted afterwards. It lives in the test's own thread, so its state moves on
// only while the test runs the event loop.
class FakeServer : public QObject {
    Q_OBJECT
public:
    FakeServer()
    {
        // Port 0 lets the system pick a free port, which url() reads back, so test runs side by
        // side don't collide.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, &FakeServer::accept);
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())); }

    // Quietly does nothing if the message can't be encoded or no client is connected; a test then
    // notices by the message never arriving.
    void send(const lk::SignalResponse &response)
    {
        if (const auto frame = encodeResponse(response); frame && peer) {
            peer->sendBinaryMessage(*frame);
        }
    }

    // Returns copies in order of arrival, so first() is the earliest request of that kind.
    QList<lk::SignalRequest> received(lk::SignalRequest::MessageCase kind) const
    {
        QList<lk::SignalRequest> out;
        for (const auto &request : requests) {
            if (request.message_case() == kind) {
                out.append(request);
            }
        }
        return out;
    }

    QWebSocketServer server{QStringLiteral("fake media server"), QWebSocketServer::NonSecureMode};
    // Becomes null if the socket is destroyed, which is why the tests accept either a null peer or
    // an unconnected one as hung up.
    QPointer<QWebSocket> peer;
    QList<QUrl> urls;
    QList<lk::SignalRequest> requests;
    Greeting greeting = Greeting::Normal;
    bool answerPings = true;
    // Runs right after the greeting, in the same turn of the loop.
    std::function<void()> afterGreeting;
    // Whether the token in the last join URL verified with our key.
    bool tokenAccepted = false;

private:
    void accept()
    {
        QWebSocket *socket = server.nextPendingConnection();
        // Hands the socket to this object, so it lives as long as the fake unless something
        // deletes it earlier.
        socket->setParent(this);
        // A new connection replaces the old one, as after a resume. abort() drops the old socket
        // at once, without a closing handshake.
        if (peer) {
            peer->abort();
        }
        // Must be set before the greeting below, because send() writes to whatever peer points at.
        peer = socket;
        const QUrl url = socket->requestUrl();
        urls.append(url);
        const QString token =
            QUrlQuery(url).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
        // The lookup returns a secret only for our key id; for any other the token can't be
        // verified. The result is merely recorded, and the greeting goes out either way.
        tokenAccepted = AccessToken::verify(token, [](const QString &key) {
                            return key == kKey ? std::optional(kSecret) : std::nullopt;
                        }).has_value();
        connect(socket, &QWebSocket::binaryMessageReceived, this, &FakeServer::onRequest);

        // The client marks a resume with reconnect=1 in the URL; without it the connection counts
        // as a first join.
        const bool resuming = QUrlQuery(url).queryItemValue(QStringLiteral("reconnect")) == u"1";
        switch (greeting) {
        case Greeting::Normal:
            send(resuming ? reconnectResponse() : joinResponse());
            break;
        case Greeting::WrongKind:
            send(resuming ? joinResponse() : reconnectResponse());
            break;
        case Greeting::Leave: {
            lk::SignalResponse leave;
            leave.mutable_leave()->set_reason(lk::DUPLICATE_IDENTITY);
            send(leave);
            break;
        }
        case Greeting::Offer: {
            lk::SignalResponse offer;
            offer.mutable_offer()->set_type("offer");
            offer.mutable_offer()->set_sdp("v=0");
            send(offer);
            break;
        }
        case Greeting::Garbage:
            // Written straight to the socket, because send() can only produce well-formed
            // messages.
            socket->sendBinaryMessage(QByteArray("\xff\xff\xff\xff", 4));
            break;
        case Greeting::Close:
            // Nothing is sent first, so the client sees the link end while it still waits for its
            // greeting.
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no"));
            break;
        case Greeting::Silent:
            break;
        }
        // Since control hasn't gone back to the event loop, the greeting and whatever this sends
        // can reach the client together, even with a close right behind them.
        if (afterGreeting) {
            afterGreeting();
        }
    }

    void onRequest(const QByteArray &frame)
    {
        const DecodedRequest decoded = decodeRequest(frame);
        // Counted rather than failed here; joinNegotiateAndLeave() checks at its end that the
        // count is still zero.
        if (!decoded.ok()) {
            ++badRequests;
            return;
        }
        const lk::SignalRequest &request = decoded.message;
        // Recorded before any reply and whether or not one follows, so pings are still counted
        // once answerPings is off.
        requests.append(request);
        if (request.has_ping_req() && answerPings) {
            lk::SignalResponse pong;
            // Returns the client's own timestamp with the pong, as the protocol expects.
            pong.mutable_pong_resp()->set_last_ping_timestamp(request.ping_req().timestamp());
            pong.mutable_pong_resp()->set_timestamp(QDateTime::currentMSecsSinceEpoch());
            send(pong);
        }
        if (request.has_offer()) {
            lk::SignalResponse answer;
            answer.mutable_answer()->set_type("answer");
            // The offer's SDP and id come back in the answer, so a test can tell which offer was
            // answered.
            answer.mutable_answer()->set_sdp("answer to " + request.offer().sdp());
            answer.mutable_answer()->set_id(request.offer().id());
            send(answer);
        }
    }

public:
    // Frames from the client that the codec could not read.
    int badRequests = 0;
};

// The end of a join or resume as the tests see it. done is set last, so value, error and reason
// are final once it is true; after a success error stays empty and reason stays UNKNOWN_REASON.
template <typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    QString error;
    lk::DisconnectReason reason = lk::UNKNOWN_REASON;
};

// Shares ownership of the outcome, so a task that ends after its test has given up still writes to
// live memory. Only SignalError is caught: after any other exception done stays false and the
// waiting test times out.
template <typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value = co_await std::move(task);
    } catch (const SignalError &error) {
        out->error = error.message();
        out->reason = error.reason();
    }
    out->done = true;
}

// Runs a join or resume to its end; QCoro's own waitFor() would hang on an exception.
template <typename T>
std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    // A QCoro task starts at once and goes on after its Task object is dropped, so the result can
    // be ignored here. The rest of the work happens while the caller runs the event loop.
    collect(std::move(task), out);
    return out;
}

lk::SignalRequest offerRequest(const std::string &sdp, uint32_t id)
{
    lk::SignalRequest request;
    request.mutable_offer()->set_type("offer");
    request.mutable_offer()->set_sdp(sdp);
    request.mutable_offer()->set_id(id);
    return request;
}

} // namespace

// Test data travels as QVariant, so enums used as table columns are declared as metatypes.
Q_DECLARE_METATYPE(Greeting)
Q_DECLARE_METATYPE(lk::DisconnectReason)

class TestLivekitClient : public QObject {
    Q_OBJECT

private:
    // Joins `client` to `server`, failing the test on any error.
    static bool joinOk(SignalClient &client, FakeServer &server)
    {
        const auto out = run(client.join(server.url(), roomToken()));
        // Reports through its return value, as QVERIFY expands to a plain return and can't be used
        // in a function that returns bool. Callers wrap the call in QVERIFY instead.
        if (!QTest::qWaitFor([&] { return out->done; }, 5000)) {
            qWarning("join did not finish");
            return false;
        }
        if (!out->value) {
            qWarning("join failed: %s", qPrintable(out->error));
            return false;
        }
        return true;
    }

private slots:
    void joinNegotiateAndLeave()
    {
        FakeServer server;
        QVERIFY(server.server.isListening());
        SignalClient client;
        // Without a link send() must refuse and say so.
        QVERIFY(!client.send(offerRequest("early", 1)));

        JoinOptions options;
        options.clientVersion = QStringLiteral("0.9.1");
        const QString token = roomToken();
        const auto out = run(client.join(server.url(), token, options));
        QTRY_VERIFY(out->done);
        QVERIFY2(out->value, qPrintable(out->error));
        QVERIFY(client.isConnected());

        const lk::JoinResponse &join = *out->value;
        QCOMPARE(join.participant().sid(), "PA_ada");
        QCOMPARE(join.other_participants_size(), 1);
        QCOMPARE(join.other_participants(0).identity(), "bob");
        QCOMPARE(join.ping_interval(), 1);
        QCOMPARE(join.ping_timeout(), 2);

        QCOMPARE(server.urls.size(), 1);
        const QUrl seen = server.urls.first();
        const QUrlQuery query(seen);
        QCOMPARE(seen.path(), QStringLiteral("/rtc"));
        // Compared fully decoded, because the token may be percent-encoded in the URL.
        QCOMPARE(query.queryItemValue("access_token", QUrl::FullyDecoded), token);
        QVERIFY(server.tokenAccepted);
        QCOMPARE(query.queryItemValue("auto_subscribe"), QStringLiteral("1"));
        QCOMPARE(query.queryItemValue("protocol"), QString::number(kProtocolVersion));
        QCOMPARE(query.queryItemValue("sdk"), QStringLiteral("cpp"));
        QCOMPARE(query.queryItemValue("version"), QStringLiteral("0.9.1"));
        // A first join must not carry this parameter, or the server would take it for a resume and
        // greet it with a reconnect.
        QVERIFY(!query.hasQueryItem("reconnect"));

        // Our offer, the server's answer.
        QList<lk::SessionDescription> answers;
        connect(&client, &SignalClient::answerReceived, this,
                [&](const lk::SessionDescription &answer) { answers.append(answer); });
        QVERIFY(client.send(offerRequest("v=0 publisher", 7)));
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers[0].sdp(), "answer to v=0 publisher");
        // The id we sent, returned by the fake, shows that the answer belongs to this offer.
        QCOMPARE(answers[0].id(), 7u);

        // Trickle both ways, each with its target.
        lk::SignalRequest ours;
        ours.mutable_trickle()->set_candidateinit(
            R"({"candidate":"candidate:1 1 udp 1 127.0.0.1 5000 typ host","sdpMid":"0"})");
        ours.mutable_trickle()->set_target(lk::PUBLISHER);
        QVERIFY(client.send(ours));
        QTRY_COMPARE(server.received(lk::SignalRequest::kTrickle).size(), 1);
        const auto trickled = server.received(lk::SignalRequest::kTrickle).first().trickle();
        QCOMPARE(trickled.candidateinit(), ours.trickle().candidateinit());
        QCOMPARE(trickled.target(), lk::PUBLISHER);

        QList<lk::TrickleRequest> trickles;
        connect(&client, &SignalClient::trickleReceived, this,
                [&](const lk::TrickleRequest &trickle) { trickles.append(trickle); });
        lk::SignalResponse theirs;
        // An empty candidate marks the end of the candidates. It still has to reach the caller,
        // together with the final flag.
        theirs.mutable_trickle()->set_candidateinit(R"({"candidate":"","sdpMid":"1"})");
        theirs.mutable_trickle()->set_target(lk::SUBSCRIBER);
        theirs.mutable_trickle()->set_final(true);
        server.send(theirs);
        QTRY_COMPARE(trickles.size(), 1);
        QCOMPARE(trickles[0].target(), lk::SUBSCRIBER);
        QVERIFY(trickles[0].final());

        // An empty request is our bug, not something to put on the wire.
        QVERIFY(!client.send(lk::SignalRequest()));

        // Leaving: the server hears why before the socket closes.
        QSignalSpy closed(&client, &SignalClient::closed);
        QSignalSpy lost(&client, &SignalClient::lost);
        client.close();
        // No wait here: closed must be emitted inside close() itself. Its argument is true when we
        // asked for the end and false when the link broke.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed[0][0].toBool(), true);
        QVERIFY(!client.isConnected());
        // The leave is still on its way when close() returns, so this one needs the event loop.
        QTRY_COMPARE(server.received(lk::SignalRequest::kLeave).size(), 1);
        QCOMPARE(server.received(lk::SignalRequest::kLeave).first().leave().reason(),
                 lk::CLIENT_INITIATED);
        QTRY_VERIFY(!server.peer || server.peer->state() == QAbstractSocket::UnconnectedState);
        QVERIFY(!client.send(offerRequest("late", 8)));
        client.close();
        // The second close() finds no link and must not announce another end.
        QCOMPARE(closed.size(), 1);
        // Hanging up ourselves is not a lost link.
        QCOMPARE(lost.size(), 0);
        QCOMPARE(server.badRequests, 0);
    }

    // A broken or newer server's frames are skipped; the link and the messages after them are
    // unharmed.
    void oddFramesDoNotBreakTheLink_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("asText");

        QTest::newRow("garbage") << QByteArray("\xff\xff\xff\xff\x0f", 5) << false;
        // A valid update cut to six bytes, so its inner lengths promise more than there is. If it
        // were accepted anyway, an update would show up before PA_after.
        QTest::newRow("truncated message")
            << encodeResponse(participantUpdate("PA_cut"))->left(6) << false;
        // No bytes at all still parse as a protobuf message with nothing set, so a check for parse
        // errors alone would not skip this frame.
        QTest::newRow("empty frame") << QByteArray() << false;
        // Field 99 as a varint: a kind from a newer protocol.
        QTest::newRow("unknown kind") << QByteArray("\x98\x06\x01", 3) << false;
        // Well formed, but the session already exists: it must be ignored instead of starting
        // over.
        QTest::newRow("second join") << *encodeResponse(joinResponse()) << false;
        QTest::newRow("reconnect out of turn") << *encodeResponse(reconnectResponse()) << false;
        QTest::newRow("text frame") << QByteArray(R"({"type":"join"})") << true;
    }

    void oddFramesDoNotBreakTheLink()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, asText);

        FakeServer server;
        SignalClient client;
        QVERIFY(joinOk(client, server));
        QSignalSpy closed(&client, &SignalClient::closed);
        QList<std::string> updated;
        connect(&client, &SignalClient::participantsUpdated, this,
                [&](const lk::ParticipantUpdate &update) {
                    // Each update sent in this test carries one participant, so the first is
                    // enough.
                    updated.push_back(update.participants(0).sid());
                });

        if (asText) {
            server.peer->sendTextMessage(QString::fromUtf8(frame));
        } else {
            // Sent around the encoder, because most of these frames could not come out of it.
            server.peer->sendBinaryMessage(frame);
        }
        // WebSocket frames arrive in order, so once this marker is seen the odd frame before it
        // has been dealt with. No arbitrary waiting is needed.
        server.send(participantUpdate("PA_after"));
        QTRY_COMPARE(updated.size(), size_t(1));
        QCOMPARE(updated[0], "PA_after");
        QVERIFY(client.isConnected());
        QCOMPARE(closed.size(), 0);

        QList<lk::SessionDescription> answers;
        connect(&client, &SignalClient::answerReceived, this,
                [&](const lk::SessionDescription &answer) { answers.append(answer); });
        // Sending must work too: a round trip shows that the odd frame harmed neither direction.
        QVERIFY(client.send(offerRequest("v=0 still here", 2)));
        QTRY_COMPARE(answers.size(), 1);
    }

    void keepAliveMeasuresAndNoticesSilence()
    {
        FakeServer server;
        SignalClient client;
        // The spies are set up before the join so that no early pong is missed.
        QSignalSpy pongs(&client, &SignalClient::pongReceived);
        QSignalSpy lost(&client, &SignalClient::lost);
        QSignalSpy closed(&client, &SignalClient::closed);
        QVERIFY(joinOk(client, server));

        // Pings at the server's interval, answered: the round trip is known and the link lives
        // past the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(server.received(lk::SignalRequest::kPingReq).size() >= 3, 5000);
        // The third ping has just reached the server and its pong may still be under way, so only
        // two are certain.
        QVERIFY(pongs.size() >= 2);
        QVERIFY(client.rtt().has_value());
        // Over loopback the round trip may measure 0 ms; a second or more would point to a wrong
        // timestamp or unit.
        QVERIFY(client.rtt()->count() >= 0 && client.rtt()->count() < 1000);
        QCOMPARE(lost.size(), 0);
        QVERIFY(client.isConnected());

        // The server stops answering: within its timeout (2 s), the link is declared lost.
        server.answerPings = false;
        QElapsedTimer silence;
        silence.start();
        QTRY_VERIFY_WITH_TIMEOUT(lost.size() == 1, 5000);
        // The last answered ping was already replied to when the answers stopped, so the verdict
        // is due about 2000 ms later. The other 700 ms are slack for timers and a busy machine.
        QVERIFY2(silence.elapsed() < 2000 + 700, qPrintable(QString::number(silence.elapsed())));
        QCOMPARE(closed.size(), 1);
        // A lost link also ends with closed, and false tells the caller that it didn't ask for
        // this.
        QCOMPARE(closed[0][0].toBool(), false);
        QVERIFY(!client.isConnected());
        // We also hang up, rather than leaving a half-dead socket at the server.
        QTRY_VERIFY(!server.peer || server.peer->state() == QAbstractSocket::UnconnectedState);
        const qsizetype pings = server.received(lk::SignalRequest::kPingReq).size();
        // Longer than the ping interval of one second, so a keep-alive still running on an open
        // link would have added a ping by then.
        QTest::qWait(1200);
        QCOMPARE(server.received(lk::SignalRequest::kPingReq).size(), pings);
    }

    void resumeAfterTheServerDropsUs()
    {
        FakeServer server;
        SignalClient client;
        QVERIFY(joinOk(client, server));
        QSignalSpy refreshed(&client, &SignalClient::tokenRefreshed);
        QSignalSpy closed(&client, &SignalClient::closed);
        QSignalSpy lost(&client, &SignalClient::lost);

        lk::SignalResponse refresh;
        refresh.set_refresh_token("refreshed.token.value");
        server.send(refresh);
        QTRY_COMPARE(refreshed.size(), 1);
        // The refreshed token replaces the one given to join(), and the resume further down has to
        // present it.
        QCOMPARE(client.token(), QStringLiteral("refreshed.token.value"));

        server.peer->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("restart"));
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed[0][0].toBool(), false);
        // The server closed the socket openly, so this is an ordinary end; lost belongs to a
        // server that falls silent.
        QCOMPARE(lost.size(), 0);
        QVERIFY(!client.isConnected());

        // Only the sid is passed: the address and the token must come from what the client kept.
        const auto out = run(client.resume(QStringLiteral("PA_ada")));
        QTRY_VERIFY(out->done);
        QVERIFY2(out->value, qPrintable(out->error));
        // The turn: address comes from the reconnect message, so the value isn't left over from
        // the join.
        QCOMPARE(out->value->ice_servers(0).urls(0), "turn:127.0.0.1:3478");
        QVERIFY(client.isConnected());

        QCOMPARE(server.urls.size(), 2);
        const QUrlQuery query(server.urls.last());
        QCOMPARE(query.queryItemValue("reconnect"), QStringLiteral("1"));
        QCOMPARE(query.queryItemValue("sid"), QStringLiteral("PA_ada"));
        QCOMPARE(query.queryItemValue("reconnect_reason"),
                 QString::number(lk::RR_SIGNAL_DISCONNECTED));
        QCOMPARE(query.queryItemValue("access_token", QUrl::FullyDecoded),
                 QStringLiteral("refreshed.token.value"));

        // The resumed link carries messages and is kept alive like the first.
        QList<lk::SessionDescription> answers;
        connect(&client, &SignalClient::answerReceived, this,
                [&](const lk::SessionDescription &answer) { answers.append(answer); });
        QVERIFY(client.send(offerRequest("v=0 after resume", 3)));
        QTRY_COMPARE(answers.size(), 1);
        // Forgets the pings of the first link, which would otherwise satisfy the next check at
        // once.
        server.requests.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!server.received(lk::SignalRequest::kPingReq).isEmpty(), 3000);
    }

    void joinFails_data()
    {
        QTest::addColumn<bool>("resuming");
        QTest::addColumn<Greeting>("greeting");
        // Only part of the message is given, and the test looks for it anywhere in the error.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<lk::DisconnectReason>("reason");

        QTest::newRow("refused with leave")
            << false << Greeting::Leave << "DUPLICATE_IDENTITY" << lk::DUPLICATE_IDENTITY;
        QTest::newRow("wrong first kind")
            << false << Greeting::WrongKind << "reconnect instead of join" << lk::UNKNOWN_REASON;
        QTest::newRow("offer before join")
            << false << Greeting::Offer << "offer instead of join" << lk::UNKNOWN_REASON;
        QTest::newRow("unreadable first frame")
            << false << Greeting::Garbage << "unreadable" << lk::UNKNOWN_REASON;
        QTest::newRow("closed before join")
            << false << Greeting::Close << "closed" << lk::UNKNOWN_REASON;
        // The 300 ms here repeat the timeout that joinFails() sets, so the two must change
        // together.
        QTest::newRow("silent") << false << Greeting::Silent << "did not answer within 300 ms"
                                << lk::UNKNOWN_REASON;
        QTest::newRow("resume refused")
            << true << Greeting::Leave << "DUPLICATE_IDENTITY" << lk::DUPLICATE_IDENTITY;
        QTest::newRow("resume answered with join")
            << true << Greeting::WrongKind << "join instead of reconnect" << lk::UNKNOWN_REASON;
        QTest::newRow("resume unanswered")
            << true << Greeting::Silent << "did not answer" << lk::UNKNOWN_REASON;
    }

    void joinFails()
    {
        QFETCH(bool, resuming);
        QFETCH(Greeting, greeting);
        QFETCH(QString, expected);
        QFETCH(lk::DisconnectReason, reason);

        FakeServer server;
        SignalClient client;
        // Keeps the silent rows short. It also covers the preparatory join below, which is
        // answered at once over loopback.
        client.setHandshakeTimeout(300ms);
        if (resuming) {
            // A resume needs an earlier session, so one is made while the fake still greets
            // normally.
            QVERIFY(joinOk(client, server));
            client.close();
        }
        // Created after the preparatory close(), whose own closed signal would otherwise be
        // counted.
        QSignalSpy closed(&client, &SignalClient::closed);
        // Switched only now, or the preparatory join would fail in place of the attempt under
        // test.
        server.greeting = greeting;
        // Join and resume yield different outcome types, so both are held as shared_ptr<void>,
        // which still destroys the right object. The casts below must pick the type by the same
        // flag. The token "t" doesn't verify, but the fake greets regardless.
        const auto out = resuming ? std::shared_ptr<void>(run(client.resume("PA_ada")))
                                  : std::shared_ptr<void>(run(client.join(server.url(), "t")));
        const auto done = [&] {
            return resuming ? std::static_pointer_cast<Outcome<lk::ReconnectResponse>>(out)->done
                            : std::static_pointer_cast<Outcome<lk::JoinResponse>>(out)->done;
        };
        QTRY_VERIFY_WITH_TIMEOUT(done(), 5000);
        QString error;
        lk::DisconnectReason thrown = lk::UNKNOWN_REASON;
        if (resuming) {
            const auto o = std::static_pointer_cast<Outcome<lk::ReconnectResponse>>(out);
            QVERIFY(!o->value);
            error = o->error;
            thrown = o->reason;
        } else {
            const auto o = std::static_pointer_cast<Outcome<lk::JoinResponse>>(out);
            QVERIFY(!o->value);
            error = o->error;
            thrown = o->reason;
        }
        QVERIFY2(error.contains(expected), qPrintable(error));
        // A leave's reason must travel through the exception, so the caller can tell a duplicate
        // identity from a plain failure; the other rows stay at UNKNOWN_REASON.
        QCOMPARE(thrown, reason);
        QVERIFY(!client.isConnected());
        // No link was made, so none ends.
        QCOMPARE(closed.size(), 0);
        // The token never reaches an error message.
        QVERIFY(!error.contains(roomToken().left(40)));
    }

    void joinFailsWithoutServer_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QByteArray>("httpReply");
        QTest::addColumn<QString>("expected");

        // A port that was just free: nothing listens there.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        QTest::newRow("connection refused") << QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port))
                                            << QByteArray() << QStringLiteral("refused");
        // What a server says to a token it rejects, instead of upgrading the connection.
        QTest::newRow("upgrade refused")
            << QUrl()
            << QByteArray("HTTP/1.1 401 Unauthorized\r\nContent-Length: 13\r\n\r\n"
                          "invalid token")
            << QStringLiteral("401");
        QTest::newRow("not a websocket address") << QUrl(QStringLiteral("ftp://127.0.0.1/"))
                                                 << QByteArray() << QStringLiteral("not usable");
        // The upgrade row has an empty address too, but there the test fills one in. With no reply
        // to serve, this one reaches join() empty.
        QTest::newRow("no address") << QUrl() << QByteArray() << QStringLiteral("not usable");
    }

    void joinFailsWithoutServer()
    {
        QFETCH(QUrl, url);
        QFETCH(QByteArray, httpReply);
        QFETCH(QString, expected);

        // A plain HTTP server that answers the upgrade request with `httpReply`.
        QTcpServer http;
        // Only a row with a reply starts this server, and its address then replaces the one from
        // the table.
        if (!httpReply.isEmpty()) {
            QVERIFY(http.listen(QHostAddress::LocalHost, 0));
            url = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(http.serverPort()));
            connect(&http, &QTcpServer::newConnection, this, [&] {
                QTcpSocket *peer = http.nextPendingConnection();
                // The socket is the context object, so the handler ends with it. The reply is
                // captured by value and doesn't depend on the outer lambda.
                connect(peer, &QTcpSocket::readyRead, peer, [peer, httpReply] {
                    // A blank line ends the request headers; only then does an HTTP server answer.
                    if (peer->readAll().contains("\r\n\r\n")) {
                        peer->write(httpReply);
                        // Closes after the written reply has gone out, where abort() could cut it
                        // off.
                        peer->disconnectFromHost();
                    }
                });
            });
        }

        SignalClient client;
        const auto out = run(client.join(url, roomToken()));
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 5000);
        QVERIFY(!out->value);
        QVERIFY(!out->error.isEmpty());
        QVERIFY2(out->error.contains(expected), qPrintable(out->error));
        // Only the start is searched for, as a token signed a moment later may differ further on.
        QVERIFY(!out->error.contains(roomToken().left(40)));
    }

    void resumeNeedsAnEarlierJoin()
    {
        SignalClient client;
        // Without a join there is neither an address nor a token to reuse, so this has to fail by
        // itself with no server involved.
        const auto out = run(client.resume(QStringLiteral("PA_ada")));
        QTRY_VERIFY(out->done);
        QVERIFY(!out->value);
        QVERIFY2(out->error.contains("no session"), qPrintable(out->error));
    }

    // A join that is abandoned (the room closes or is destroyed meanwhile) ends with an error
    // instead of leaving its caller waiting for ever.
    void abandonedJoinThrows_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("closed") << false;
        QTest::newRow("destroyed") << true;
    }

    void abandonedJoinThrows()
    {
        QFETCH(bool, destroy);
        FakeServer server;
        // With no greeting the join stays pending until the test ends it.
        server.greeting = Greeting::Silent;
        auto client = std::make_unique<SignalClient>();
        const auto out = run(client->join(server.url(), roomToken()));
        // Waits until the connection has reached the server, so the join is abandoned in the
        // middle of its handshake and not before it began.
        QTRY_COMPARE(server.urls.size(), 1);
        QVERIFY(!out->done);
        if (destroy) {
            // The waiting coroutine outlives the client and must finish without touching it; the
            // outcome survives because collect() holds a share of it.
            client.reset();
        } else {
            client->close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 2000);
        QVERIFY(!out->value);
        // The two endings have different texts, so a log shows whether the client was closed or
        // went away.
        QVERIFY2(out->error.contains(destroy ? "destroyed" : "cancelled"), qPrintable(out->error));
    }

    // The server sends its next messages right behind the join, and may hang up at once. The
    // caller must get the join first (it needs our sid and the ICE servers to take an offer),
    // and the end of the link last, after the leave that says whether to come back.
    void greetingComesBeforeWhatFollows()
    {
        FakeServer server;
        server.afterGreeting = [&server] {
            lk::SignalResponse offer;
            offer.mutable_offer()->set_type("offer");
            offer.mutable_offer()->set_sdp("v=0 subscriber");
            server.send(offer);
            lk::SignalResponse leave;
            leave.mutable_leave()->set_reason(lk::ROOM_DELETED);
            leave.mutable_leave()->set_action(lk::LeaveRequest::DISCONNECT);
            server.send(leave);
            // The close follows both messages on the same socket, so the client can still read
            // them before the link ends.
            server.peer->close();
        };
        SignalClient client;
        QStringList order;
        connect(&client, &SignalClient::offerReceived, this,
                [&](const lk::SessionDescription &) { order << "offer"; });
        connect(&client, &SignalClient::leaveRequested, this, [&](const lk::LeaveRequest &leave) {
            order << QStringLiteral("leave %1").arg(int(leave.reason()));
        });
        connect(&client, &SignalClient::closed, this,
                [&](bool requested) { order << QStringLiteral("closed %1").arg(int(requested)); });

        // Logs directly after the co_await, so the join takes its true place among the signals,
        // which run() would not show. The lambda captures nothing: parameters are stored in the
        // coroutine, while captures would vanish with the lambda. The client and the log are
        // references and must outlive it.
        auto joined = [](SignalClient &c, QUrl url, QStringList &log) -> QCoro::Task<void> {
            const lk::JoinResponse join = co_await c.join(url, roomToken());
            log << QStringLiteral("joined %1")
                       .arg(QString::fromStdString(join.participant().sid()));
        };
        joined(client, server.url(), order);
        // Four entries are expected: the join, the offer, the leave and the close.
        QTRY_COMPARE(order.size(), 4);
        // "closed 0" stands for false, because the server ended the link.
        QCOMPARE(order,
                 (QStringList{"joined PA_ada", "offer",
                              QStringLiteral("leave %1").arg(int(lk::ROOM_DELETED)), "closed 0"}));
    }
};

// Sockets and timers need an event loop but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestLivekitClient)
#include "tst_livekit_client.moc"
