/*
 * Writes raw HTTP bytes to a running DevServer and checks which requests it answers from the head
 * alone, which it passes on to their routes, and who may use the control routes. Each HTTP test
 * opens its own RawHttp connection, sends text built by head(), and lets the event loop run until
 * statuses() shows the expected list of answers. The last test uses a web socket instead and looks
 * at what the service records. Two services start once in initTestCase() and are shared by the
 * tests, so a test that counts requests, faults or frames first clears them or notes the count.
 */
#include "devserver_fixture.h"

#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTest>

using namespace devserver;
using namespace orvell::test;

namespace {

// A hand-written HTTP exchange: the tests send heads without their bodies, pipelined requests
// and headers a normal client would not.
struct RawHttp {
    QTcpSocket socket;
    // Holds all the bytes of the connection and is never cut, because answers() parses it again
    // from the start on each call.
    QByteArray received;

    // The handler is attached before connecting, so no early bytes are missed. It runs only while
    // the event loop does, which the QTRY macros and QTest::qWait() see to. Gives false if there
    // is no connection within 5 seconds.
    bool open(const QHostAddress &address, quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this] { received += socket.readAll(); });
        socket.connectToHost(address, port);
        return socket.waitForConnected(5'000);
    }

    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        // write() only queues the bytes. What flush() cannot hand over at once goes out later,
        // while the event loop runs.
        socket.flush();
    }

    // The statuses and bodies of the complete answers so far.
    QList<std::pair<int, QByteArray>> answers() const
    {
        QList<std::pair<int, QByteArray>> found;
        qsizetype pos = 0;
        for (;;) {
            const qsizetype end = received.indexOf("\r\n\r\n", pos);
            // An unfinished head, or bytes that do not start a status line, end the scan. The
            // answers found before them are still returned, so a caller can poll until enough have
            // arrived.
            if (end < 0 || !received.mid(pos).startsWith("HTTP/1.1 "))
                return found;
            const QByteArray head = received.mid(pos, end - pos);
            // An answer that declares no length, such as a 204, counts as having no body.
            qint64 length = 0;
            for (const QByteArray &line : head.split('\n')) {
                // "content-length:" is 15 characters long. Splitting at '\n' leaves a '\r' at the
                // end of each line, which trimmed() takes off before the number is read.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // The 4 is the blank line "\r\n\r\n". An answer whose body is still arriving is not
            // reported yet.
            if (received.size() < end + 4 + length)
                return found;
            // "HTTP/1.1 " takes nine characters, so the code stands at 9 to 11: "HTTP/1.1 413 ..."
            // gives 413.
            found.append({head.mid(9, 3).toInt(), received.mid(end + 4, length)});
            pos = end + 4 + length;
        }
    }

    QList<int> statuses() const
    {
        QList<int> codes;
        for (const auto &[status, body] : answers())
            codes << status;
        return codes;
    }
};

// Each line in headers must bring its own CRLF. The one added here then makes the blank line that
// ends the head.
QByteArray head(const QByteArray &requestLine, const QByteArray &headers)
{
    return requestLine + "\r\n" + headers + "\r\n";
}

} // namespace

// What the service refuses before it reads a request's body, and whom it lets steer it.
class TestDevServerGate : public QObject {
    Q_OBJECT

    DemoService m_service;
    DemoService m_controlled; // with the control routes
    QString m_token;

    DevServer &server() { return m_service.server; }
    // Ends in CRLF, so that more header lines can be joined to it directly.
    QByteArray host() const
    {
        return "Host: 127.0.0.1:" + QByteArray::number(m_service.server.baseUrl().port()) + "\r\n";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_token = m_service.signIn("anna");
        QVERIFY(!m_token.isEmpty());
        m_controlled.server.enableControl();
        QVERIFY(m_controlled.start());
    }

    // Only heads are sent: an answer proves that the body was never waited for.
    void refusedBeforeTheBody_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("status");
        // An empty value means that the answer must carry no error code, since a missing key also
        // reads as an empty string.
        QTest::addColumn<QString>("error");

        const QByteArray huge = "Content-Length: 629145600\r\n"; // 600 MiB
        QTest::newRow("upload without a session")
            << QByteArray("/api/uploads") << false << QByteArray("Content-Length: 1000\r\n") << 401
            << QString();
        // Both the session and the size are wrong here. The 401 shows that the session is judged
        // first.
        QTest::newRow("session before size")
            << QByteArray("/api/uploads") << false << huge << 401 << QString();
        QTest::newRow("attachment over the limit")
            << QByteArray("/api/uploads?purpose=message") << true << huge << 413
            << QStringLiteral("too_large");
        QTest::newRow("video note over the limit")
            << QByteArray("/api/uploads?purpose=video_note") << true << huge << 413
            << QStringLiteral("too_large");
        // 4 MiB is 4194304 bytes, so 5000000 is over. Unlike the two rows above, this refusal has
        // no "too_large" code.
        QTest::newRow("sound over 4 MiB")
            << QByteArray("/api/uploads?purpose=sound") << true
            << QByteArray("Content-Length: 5000000\r\n") << 413 << QString();
        QTest::newRow("avatar over 30 MiB")
            << QByteArray("/api/uploads?purpose=avatar") << true
            << QByteArray("Content-Length: 40000000\r\n") << 413 << QString();
        // A chunked body announces no size that could be held against a limit, hence 411 even with
        // a valid session.
        QTest::newRow("body without a declared length")
            << QByteArray("/api/uploads") << true << QByteArray("Transfer-Encoding: chunked\r\n")
            << 411 << QString();
        QTest::newRow("other signed-in route without a session")
            << QByteArray("/api/guilds") << false << QByteArray("Content-Length: 100000\r\n") << 401
            << QString();
    }

    void refusedBeforeTheBody()
    {
        QFETCH(QByteArray, target);
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, extra);
        QFETCH(int, status);
        QFETCH(QString, error);

        // The service is shared, so earlier requests are dropped. An empty list further down then
        // speaks for this row alone.
        server().clearRequests();
        RawHttp http;
        QVERIFY(http.open(QHostAddress::LocalHost, server().baseUrl().port()));
        // The header is sent in both cases. Without a session it carries a bearer value that the
        // service does not know.
        const QByteArray auth = "Authorization: Bearer " +
                                (signedIn ? m_token.toUtf8() : QByteArray("not-a-session")) +
                                "\r\n";
        http.send(
            head("POST " + target + " HTTP/1.1",
                 host() + auth + "Content-Type: multipart/form-data; boundary=b\r\n" + extra));
        QTRY_COMPARE_WITH_TIMEOUT(http.statuses(), QList<int>{status}, 5'000);
        const QJsonObject body = QJsonDocument::fromJson(http.answers().first().second).object();
        QVERIFY(!body.value(QLatin1String("message")).toString().isEmpty());
        QCOMPARE(body.value(QLatin1String("error")).toString(), error);
        // A request refused at the gate must not show up among those the service records.
        QVERIFY(server().requests().isEmpty());
        QVERIFY(http.received.contains("\r\nConnection: close\r\n"));
        // The client may go on sending what it announced: it is drained, never taken for a
        // request.
        http.send(QByteArray(256 * 1024, 'x') + head("GET /api/me HTTP/1.1", host() + auth));
        // Nothing is expected to happen, so there is no condition to wait for. The pause lets the
        // 256 KiB go out and gives a wrong second answer time to arrive.
        QTest::qWait(100);
        QCOMPARE(http.statuses(), QList<int>{status});
        QVERIFY(server().requests().isEmpty());
    }

    // Requests that pass the head reach their routes, also later ones on the same connection.
    void allowedRequestsPassThrough()
    {
        RawHttp http;
        QVERIFY(http.open(QHostAddress::LocalHost, server().baseUrl().port()));
        const QByteArray auth = "Authorization: Bearer " + m_token.toUtf8() + "\r\n";
        // Within the limit: the route waits for the body, then finds it is no form.
        http.send(head("POST /api/uploads HTTP/1.1",
                       host() + auth + "Content-Type: text/plain\r\nContent-Length: 5\r\n"));
        // Five bytes were announced and none sent. An answer within this time would mean that the
        // route did not wait for them.
        QTest::qWait(200);
        QVERIFY(http.statuses().isEmpty());
        // The body, a request without one and an oversized upload, in one write: the gate must
        // find each head after the body before it.
        http.send(
            "hello" + head("GET /api/me HTTP/1.1", host() + auth) +
            head("POST /api/uploads HTTP/1.1", host() + auth + "Content-Length: 629145600\r\n"));
        // 400 is for the body that is no form, 200 for /api/me and 413 for the oversized upload.
        // The list also fixes the order, which has to be that of the requests.
        QTRY_COMPARE_WITH_TIMEOUT(http.statuses(), (QList<int>{400, 200, 413}), 5'000);
    }

    void controlNeedsJsonFromThisMachine_data()
    {
        QTest::addColumn<QByteArray>("hostHeader");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");

        const QByteArray port = QByteArray::number(m_controlled.server.baseUrl().port());
        const QByteArray json = "application/json";
        QTest::newRow("JSON to 127.0.0.1") << "127.0.0.1:" + port << json << 204;
        // The mixed case is intended: the host name must match whatever its case.
        QTest::newRow("JSON to localhost") << "LocalHost:" + port << json << 204;
        QTest::newRow("JSON to [::1]") << "[::1]:" + port << json << 204;
        QTest::newRow("JSON with a charset")
            << "127.0.0.1:" + port << QByteArray("application/json; charset=utf-8") << 204;
        QTest::newRow("form") << "127.0.0.1:" + port
                              << QByteArray("application/x-www-form-urlencoded") << 415;
        QTest::newRow("plain text") << "127.0.0.1:" + port << QByteArray("text/plain") << 415;
        QTest::newRow("no type") << "127.0.0.1:" + port << QByteArray() << 415;
        // A page whose name was pointed at this machine.
        QTest::newRow("foreign host") << "evil.example:" + port << json << 403;
        // The right name is not enough, the port must be the service's own too.
        QTest::newRow("loopback, other port") << QByteArray("127.0.0.1:1") << json << 403;
        QTest::newRow("loopback without port") << QByteArray("localhost") << json << 403;
        // An empty value makes the test leave the header out, as it does for the content type in
        // "no type".
        QTest::newRow("no host") << QByteArray() << json << 403;
    }

    void controlNeedsJsonFromThisMachine()
    {
        QFETCH(QByteArray, hostHeader);
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);

        // An accepted row leaves its fault in the shared service. Without this the next count
        // would include it.
        m_controlled.server.clearFaults();
        RawHttp http;
        QVERIFY(http.open(QHostAddress::LocalHost, m_controlled.server.baseUrl().port()));
        const QByteArray body = R"({"path":"^/api/me$","status":503})";
        QByteArray headers = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        if (!hostHeader.isEmpty())
            headers += "Host: " + hostHeader + "\r\n";
        if (!contentType.isEmpty())
            headers += "Content-Type: " + contentType + "\r\n";
        http.send(head("POST /_control/fault HTTP/1.1", headers) + body);
        QTRY_COMPARE_WITH_TIMEOUT(http.statuses(), QList<int>{status}, 5'000);
        // The status alone could mislead, so the effect is checked as well: one fault after a 204,
        // none after a refusal.
        QCOMPARE(m_controlled.server.faultCount(), status == 204 ? 1 : 0);
    }

    void controlRefusesOtherMachines()
    {
        QHostAddress outside;
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            // The last fitting address wins. Any IPv4 address of this machine will do, as long as
            // it is not loopback.
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                outside = address;
        }
        if (outside.isNull())
            QSKIP("no address other than loopback");
        // A service of its own, because this one has to listen on all IPv4 addresses to be reached
        // from outside loopback.
        DemoService controlled;
        controlled.server.enableControl();
        QVERIFY(controlled.server.start(QHostAddress::AnyIPv4) != 0);
        const QByteArray port = QByteArray::number(controlled.server.baseUrl().port());
        RawHttp http;
        // Connecting to the machine's own outside address makes the service see a peer that is not
        // loopback, as it would with another machine.
        QVERIFY(http.open(outside, controlled.server.baseUrl().port()));
        // Even with a loopback name in its Host header.
        http.send(head("POST /_control/clear HTTP/1.1",
                       "Host: 127.0.0.1:" + port +
                           "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n") +
                  "{}");
        QTRY_COMPARE_WITH_TIMEOUT(http.statuses(), QList<int>{403}, 5'000);
    }

    void clientFramesRecordedOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("record");
        QTest::newRow("recording") << true;
        QTest::newRow("not recording") << false;
    }

    void clientFramesRecordedOnlyWhenAsked()
    {
        QFETCH(bool, record);

        server().setRecordRequests(record);
        // Frames of earlier rows stay in the list, so only the growth is compared.
        const qsizetype before = server().clientMessages().size();
        QWebSocket socket;
        QSignalSpy greeted(&socket, &QWebSocket::textMessageReceived);
        socket.open(m_service.api().socketUrl(m_token));
        // The first message from the service shows that the socket is up before a frame is sent on
        // it.
        QVERIFY(greeted.wait(5'000));
        const qint64 anna = m_service.userId("anna");
        socket.sendTextMessage(QStringLiteral(R"({"type":"idle","idle":true})"));
        // The frame still takes effect.
        QTRY_VERIFY_WITH_TIMEOUT(server().store().autoIdle.count(anna) == 1, 5'000);
        // The idle flag was awaited first, so the frame has been handled by now. That matters when
        // not recording, where a count taken too early would look right.
        QCOMPARE(server().clientMessages().size(), before + (record ? 1 : 0));
        socket.close();
        // The service learns of the close through the event loop. Waiting here keeps this socket
        // from reaching into the next row.
        QTRY_COMPARE_WITH_TIMEOUT(server().socketCount(), 0, 5'000);
        // The other tests share m_service, so recording is switched on again.
        server().setRecordRequests(true);
    }
};

QTEST_GUILESS_MAIN(TestDevServerGate)
#include "tst_devserver_gate.moc"
