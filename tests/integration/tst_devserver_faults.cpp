/*
 * Checks that a local HTTP and WebSocket service can be made to answer wrongly: replaced statuses
 * and bodies, delays, cut downloads, ended sessions, odd frames and forced closes. The tests share
 * one running service and one signed-in token, set up before the first of them. Faults are set
 * directly on the server object and their effect is read back through real requests, and leftover
 * rules are dropped between tests. The last test starts a service of its own and drives the same
 * hooks over HTTP.
 */
#include "devserver_fixture.h"

#include <QTest>

using namespace devserver;
using namespace orvell::test;

namespace {

// A socket that keeps every frame as it came, text or binary.
struct RawSocket {
    // The lambdas below capture this, so a RawSocket has to stay where it was built for as long as
    // the socket can emit.
    QWebSocket socket;
    QList<QByteArray> text;
    QList<QByteArray> binary;
    int closeCode = -1;

    RawSocket()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &frame) { text << frame.toUtf8(); });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &socket,
                         [this](const QByteArray &frame) { binary << frame; });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket,
                         [this] { closeCode = socket.closeCode(); });
    }

    // Succeeds once the first text frame is in, not merely once the connection is up. That frame
    // therefore sits at text[0] when this returns true, and text pushed by a test afterwards
    // starts at text[1]. A refused connection shows up as false after ten seconds.
    bool open(const QUrl &url)
    {
        socket.open(url);
        return QTest::qWaitFor([this] { return !text.isEmpty(); }, 10'000);
    }
};

} // namespace

// The hooks tests use to make the local service misbehave, in process and over /_control/.
class TestDevServerFaults : public QObject {
    Q_OBJECT

    DemoService m_service;
    QString m_token;

    DevServer &server() { return m_service.server; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_token = m_service.signIn("anna");
        QVERIFY(!m_token.isEmpty());
    }

    // Runs after each test function and after each data row. The rows whose rule doesn't match
    // leave it pending, and without this it would be counted again by faultCount() in the next
    // row.
    void cleanup() { server().clearFaults(); }

    void replacedAnswers_data()
    {
        QTest::addColumn<QByteArray>("ruleMethod");
        QTest::addColumn<QString>("rulePath");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("faulted");

        QTest::newRow("json refusal, any method")
            << QByteArray() << "^/api/me$" << QByteArray("application/json") << QByteArray("GET")
            << "/api/me" << 429 << true;
        QTest::newRow("html page")
            << QByteArray("GET") << "^/api/guilds$" << QByteArray("text/html") << QByteArray("GET")
            << "/api/guilds" << 500 << true;
        QTest::newRow("method given in lower case")
            << QByteArray("get") << "^/api/dms$" << QByteArray("application/json")
            << QByteArray("GET") << "/api/dms" << 503 << true;
        // A placeholder segment matches too, still percent-encoded.
        QTest::newRow("raw path") << QByteArray("PUT") << "/reactions/%F0%9F%91%8D$"
                                  << QByteArray("application/json") << QByteArray("PUT")
                                  << "/api/messages/1/reactions/%F0%9F%91%8D" << 502 << true;
        QTest::newRow("other method passes")
            << QByteArray("POST") << "^/api/me$" << QByteArray("application/json")
            << QByteArray("GET") << "/api/me" << 200 << false;
        QTest::newRow("other path passes")
            << QByteArray() << "^/api/guilds$" << QByteArray("application/json")
            << QByteArray("GET") << "/api/me" << 200 << false;
    }

    void replacedAnswers()
    {
        QFETCH(QByteArray, ruleMethod);
        QFETCH(QString, rulePath);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, faulted);

        FaultRule rule;
        rule.method = ruleMethod;
        rule.path = QRegularExpression(rulePath);
        rule.status = status;
        rule.body = contentType == "text/html" ? QByteArray("<html><body>oops</body></html>")
                                               : QByteArray(R"({"message":"Сбой","error":"x"})");
        rule.contentType = contentType;
        server().addFault(rule);
        // Signing in and earlier rows made requests too; forgetting them here leaves just the one
        // below to be counted.
        server().clearRequests();

        const RawReply reply = m_service.raw(method, path, m_token);
        QCOMPARE(reply.status, status);
        if (faulted) {
            QCOMPARE(reply.body, rule.body);
            QCOMPARE(reply.contentType, contentType);
            QCOMPARE(server().faultCount(), 0); // used up
        } else {
            // In these rows the rule's status is 200 too, the same as the real answer, so the
            // status can't show which one was sent. The rule still being in the list does.
            QCOMPARE(server().faultCount(), 1);
        }
        // Faulted or not, the request was seen.
        QCOMPARE(server().requests().size(), 1);
        QCOMPARE(server().requests().first().method, method);
        QCOMPARE(server().requests().first().rawPath, path);
    }

    // Tries a finite count first and then an unlimited one. With times at 2 the answers run 500,
    // 500, 200, as the spent rule drops out; with -1 the rule keeps answering until it is cleared.
    void timesCountDown()
    {
        FaultRule rule;
        rule.path = QRegularExpression("^/api/me$");
        rule.status = 500;
        rule.times = 2;
        server().addFault(rule);
        QCOMPARE(m_service.raw("GET", "/api/me", m_token).status, 500);
        QCOMPARE(m_service.raw("GET", "/api/me", m_token).status, 500);
        QCOMPARE(m_service.raw("GET", "/api/me", m_token).status, 200);

        rule.times = -1;
        server().addFault(rule);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(m_service.raw("GET", "/api/me", m_token).status, 500);
        server().clearFaults();
        QCOMPARE(m_service.raw("GET", "/api/me", m_token).status, 200);
    }

    // A slow answer must not hold up the others: the wait runs on the event loop.
    void delayKeepsServing()
    {
        FaultRule rule;
        rule.path = QRegularExpression("^/api/me$");
        // No status is set, so the rule holds back the real answer instead of replacing it; the
        // test ends by reading anna's own data from it.
        rule.delayMs = 400;
        server().addFault(rule);

        QNetworkAccessManager http;
        QNetworkRequest slowRequest(server().baseUrl().resolved(QUrl("/api/me")));
        slowRequest.setRawHeader("authorization", "Bearer " + m_token.toUtf8());
        QElapsedTimer timer;
        timer.start();
        // Declared after http so that the reply is destroyed first. The manager owns its replies,
        // and going first it would delete this one before the pointer does.
        std::unique_ptr<QNetworkReply> slow(http.get(slowRequest));
        const RawReply quick = m_service.raw("GET", "/api/guilds", m_token);
        QCOMPARE(quick.status, 200);
        QVERIFY(!slow->isFinished());
        QSignalSpy finished(slow.get(), &QNetworkReply::finished);
        // The reply may already be done when the spy is made, and a spy misses earlier signals, so
        // the state is asked first.
        QVERIFY(slow->isFinished() || finished.wait(5'000));
        QVERIFY2(timer.elapsed() >= 390, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(QJsonDocument::fromJson(slow->readAll())["username"].toString(),
                 QStringLiteral("anna"));
    }

    // The client may give up before a delayed answer is due; the service carries on.
    void delayedAnswerToClientThatLeft()
    {
        FaultRule rule;
        rule.path = QRegularExpression("^/api/me$");
        rule.delayMs = 200;
        server().addFault(rule);
        {
            QNetworkAccessManager http;
            QNetworkRequest request(server().baseUrl().resolved(QUrl("/api/me")));
            request.setRawHeader("authorization", "Bearer " + m_token.toUtf8());
            std::unique_ptr<QNetworkReply> reply(http.get(request));
            // Gives the request time to reach the service before it is dropped; 50 ms is well
            // inside the 200 ms delay.
            QTest::qWait(50);
            reply->abort();
        }
        // Together with the first 50 ms this passes the 200 ms mark, so the answer falls due while
        // its client is gone.
        QTest::qWait(300);
        QCOMPARE(m_service.raw("GET", "/api/me", m_token).status, 200);
    }

    void truncatedDownload_data()
    {
        QTest::addColumn<qint64>("keep");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("cut at once") << qint64(100) << 0;
        QTest::newRow("nothing of the body") << qint64(0) << 0;
        QTest::newRow("cut after a wait") << qint64(1000) << 100;
    }

    void truncatedDownload()
    {
        QFETCH(qint64, keep);
        QFETCH(int, delayMs);
        // The largest demo file, so that the cut falls well inside it.
        QString fileId;
        qsizetype largest = 0;
        for (const auto &[id, file] : m_service.store().files) {
            if (file.bytes.size() > largest) {
                largest = file.bytes.size();
                fileId = id;
            }
        }
        // For the row that keeps 1000 bytes this asks for a file of more than 2000, so a whole
        // download can't be mistaken for a cut one.
        QVERIFY(largest > 2 * keep);

        FaultRule rule;
        rule.path = QRegularExpression("^/api/files/");
        rule.truncateAfter = keep;
        rule.delayMs = delayMs;
        server().addFault(rule);
        const RawReply reply = m_service.raw("GET", "/api/files/" + fileId, m_token);
        // The client must notice the cut as a network error. The size below is an upper bound,
        // since fewer bytes may have been handed over than were sent.
        QVERIFY(reply.error != QNetworkReply::NoError);
        QVERIFY(reply.body.size() <= keep);

        // The next download is whole again.
        const RawReply again = m_service.raw("GET", "/api/files/" + fileId, m_token);
        QCOMPARE(again.error, QNetworkReply::NoError);
        QCOMPARE(again.body.size(), largest);
    }

    void revokedTokens()
    {
        const QString first = m_service.signIn("dasha");
        const QString second = m_service.signIn("dasha");
        RawSocket events;
        QVERIFY(events.open(m_service.api().socketUrl(first)));
        RawSocket other;
        QVERIFY(other.open(m_service.api().socketUrl(second)));

        QVERIFY(server().revokeToken(first));
        QVERIFY(!server().revokeToken(first));
        QCOMPARE(m_service.raw("GET", "/api/me", first).status, 401);
        QCOMPARE(m_service.raw("GET", "/api/me", second).status, 200);
        // Only the socket of the ended session closes, saying why.
        QTRY_COMPARE_WITH_TIMEOUT(events.closeCode, 4001, 5'000);
        QCOMPARE(other.socket.state(), QAbstractSocket::ConnectedState);

        const QString third = m_service.signIn("dasha");
        // Counts the sessions ended, which are second and third. The first was revoked above and
        // is no longer among them, so the result is 2, not 3.
        QCOMPARE(server().revokeSessions(m_service.userId("dasha")), 2);
        QCOMPARE(m_service.raw("GET", "/api/me", second).status, 401);
        QCOMPARE(m_service.raw("GET", "/api/me", third).status, 401);
        QTRY_COMPARE_WITH_TIMEOUT(other.closeCode, 4001, 5'000);
        // Signing in again still works.
        QVERIFY(!m_service.signIn("dasha").isEmpty());
    }

    void pushedFrames_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("binary");
        // The length is given because the first byte is zero, and a plain C string would end
        // there.
        QTest::newRow("binary") << QByteArray("\x00\x01\xfe\xff", 4) << true;
        QTest::newRow("json list") << QByteArray(R"([{"type":"hello"}])") << false;
        QTest::newRow("not json") << QByteArray("{oops") << false;
        QTest::newRow("object without type") << QByteArray(R"({"channelId":1})") << false;
    }

    void pushedFrames()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, binary);
        // Boris always shows as online, so his connecting tells nobody anything.
        RawSocket events;
        QVERIFY(events.open(m_service.api().socketUrl(m_service.token("boris"))));
        const qint64 boris = m_service.userId("boris");

        server().pushFrame(boris, payload, binary);
        server().push(boris, QJsonObject{{"type", "pins_update"}, {"channelId", 1}});
        // Counts text frames: the one open() waited for, the payload if it is text, and the event.
        // That makes 3, or 2 when the payload went to the binary list.
        QTRY_COMPARE_WITH_TIMEOUT(events.text.size(), binary ? 2 : 3, 5'000);
        if (binary) {
            QCOMPARE(events.binary, QList<QByteArray>{payload});
        } else {
            QCOMPARE(events.text[1], payload);
        }
        // The odd frame did not end the connection: the event after it arrived.
        QVERIFY(events.text.last().contains("pins_update"));
        QCOMPARE(events.socket.state(), QAbstractSocket::ConnectedState);
    }

    void closedSockets()
    {
        RawSocket anna;
        QVERIFY(anna.open(m_service.api().socketUrl(m_token)));
        RawSocket boris;
        QVERIFY(boris.open(m_service.api().socketUrl(m_service.token("boris"))));
        server().closeSockets(m_service.userId("anna"), 4000);
        QTRY_COMPARE_WITH_TIMEOUT(anna.closeCode, 4000, 5'000);
        QCOMPARE(boris.socket.state(), QAbstractSocket::ConnectedState);
    }

    void controlRoutesNeedTheSwitch()
    {
        // This service was started without them.
        QCOMPARE(m_service.raw("POST", "/_control/fault", {}, R"({"path":"^/api/me$"})").status,
                 404);
        QCOMPARE(server().faultCount(), 0);
    }

    void controlRoutes()
    {
        DemoService controlled;
        // This service is separate because the shared one must keep the routes off for the test
        // above. The switch is set before start().
        controlled.server.enableControl();
        QVERIFY(controlled.start());
        const QString token = controlled.signIn("boris");
        const auto control = [&controlled](const char *route, const QByteArray &body) {
            return controlled.raw("POST", QStringLiteral("/_control/") + route, {}, body).status;
        };

        QCOMPARE(control("fault", R"({"method":"GET","path":"^/api/me$","status":503,)"
                                  R"("body":{"message":"Сбой"},"times":2})"),
                 204);
        RawReply faulted = controlled.raw("GET", "/api/me", token);
        QCOMPARE(faulted.status, 503);
        QCOMPARE(faulted.object()["message"].toString(), QStringLiteral("Сбой"));
        // The rule was good for two answers and has given one; clearing drops the rest, so the
        // next request gets the real 200.
        QCOMPARE(control("clear", "{}"), 204);
        QCOMPARE(controlled.raw("GET", "/api/me", token).status, 200);
        QCOMPARE(control("fault", R"({"path":"^/api/me$","truncateAfter":5})"), 204);
        QVERIFY(controlled.raw("GET", "/api/me", token).error != QNetworkReply::NoError);
        // The control routes themselves are never faulted.
        QCOMPARE(control("fault", R"({"path":".*","status":500,"times":-1})"), 204);
        // The rule just set matches any path and doesn't run out. If it covered this route, the
        // answer would be 500 and the rule could not be cleared over HTTP.
        QCOMPARE(control("clear", "{}"), 204);
        QCOMPARE(controlled.raw("GET", "/api/me", token).status, 200);

        RawSocket events;
        QVERIFY(events.open(controlled.api().socketUrl(token)));
        QCOMPARE(control("push", R"({"username":"boris","text":"[1,2]"})"), 204);
        // The binary field takes base64: AAEC stands for the bytes 0, 1 and 2 compared below.
        QCOMPARE(control("push", R"({"username":"boris","binary":"AAEC"})"), 204);
        // A null userId names no particular user, and boris's socket must still get the event.
        QCOMPARE(control("push", R"({"userId":null,"event":{"type":"pins_update","channelId":3}})"),
                 204);
        QTRY_COMPARE_WITH_TIMEOUT(events.text.size(), 3, 5'000);
        QCOMPARE(events.text[1], QByteArray("[1,2]"));
        // QJsonObject keeps its keys sorted, so channelId comes before type although the request
        // had them the other way round.
        QCOMPARE(events.text[2], QByteArray(R"({"channelId":3,"type":"pins_update"})"));
        QCOMPARE(events.binary, QList<QByteArray>{QByteArray("\x00\x01\x02", 3)});

        QCOMPARE(control("close", R"({"username":"boris","code":4002})"), 204);
        QTRY_COMPARE_WITH_TIMEOUT(events.closeCode, 4002, 5'000);
        const RawReply revoked =
            controlled.raw("POST", "/_control/revoke", {}, R"({"username":"boris"})");
        // Closing the socket didn't end the session, so there is still one to revoke.
        QCOMPARE(revoked.object()["revoked"].toInt(), 1);
        QCOMPARE(controlled.raw("GET", "/api/me", token).status, 401);

        // Refusals are told apart: 400 for a pattern that doesn't compile, a binary field that
        // isn't base64, a push without content or a revoke without a user, and 404 for a name that
        // belongs to nobody.
        QCOMPARE(control("fault", "{\"path\":\"[unclosed\"}"), 400);
        QCOMPARE(control("push", R"({"username":"nobody","text":"x"})"), 404);
        QCOMPARE(control("push", R"({"username":"anna","binary":"%%%"})"), 400);
        QCOMPARE(control("push", R"({"username":"anna"})"), 400);
        QCOMPARE(control("revoke", R"({})"), 400);
    }
};

// Runs the slots under a QCoreApplication, without a display. The moc output is included next
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDevServerFaults)
#include "tst_devserver_faults.moc"
