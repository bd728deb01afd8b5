/*
 * Tests the realtime connection over real sockets, mostly against a development service shared by
 * the tests. A client helper builds the connection with shortened retry waits and records the
 * events, status changes and retries it causes. Each test then disturbs the link, by a close, a
 * revoked token, silence or an oversized message, and compares the records with what a reconnect
 * should leave. A message handler keeps the connection's log lines, so that tests can also check
 * what was logged. Between tests the service must be back to normal and without sockets.
 */
#include "always_online.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "realtime/realtime.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;

using namespace orvell;

namespace orvell {

// Qt Test finds this overload through the enum's namespace and prints the name when a comparison
// fails. It releases the result with delete[], hence qstrdup.
char *toString(RealtimeStatus status)
{
    switch (status) {
    case RealtimeStatus::Offline:
        return qstrdup("Offline");
    case RealtimeStatus::Connecting:
        return qstrdup("Connecting");
    case RealtimeStatus::Connected:
        return qstrdup("Connected");
    }
    return qstrdup("?");
}

} // namespace orvell

namespace {

// The real timer with every wait shortened, so that a round of back-off takes milliseconds.
class ShortRetryTimer : public RetryTimer {
public:
    // The counter belongs to the Client, which must keep it alive for as long as the timer.
    explicit ShortRetryTimer(int *started)
        : m_started(started)
    {}
    void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override
    {
        // Counts waits that begin, not attempts that end: it rises as soon as a retry is
        // scheduled.
        ++*m_started;
        // One fiftieth of the real wait: 1 s becomes 20 ms and 8 s becomes 160 ms, so the growth
        // of the back-off is kept.
        m_timer.start(delay / 50, std::move(onTimeout));
    }
    void cancel() override { m_timer.cancel(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QtRetryTimer m_timer;
    int *m_started;
};

// Deadlines short enough that a dead connection is noticed within a test.
const RealtimeDeadlines kShortDeadlines{300ms, 300ms, 200ms, 300ms};

// What the connection wrote to the log, to check what reached it and what never may.
QStringList g_logged;
// Set by initTestCase() and installed again by cleanupTestCase().
QtMessageHandler g_previousHandler = nullptr;

void keepRealtimeLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && QByteArray(context.category) == "orvell.realtime")
        g_logged << text;
    // Passed on whatever the category, so that normal output and Qt Test's own handling of
    // messages go on as before.
    g_previousHandler(type, context, text);
}

int loggedWith(const QString &part)
{
    int count = 0;
    for (const QString &line : std::as_const(g_logged))
        count += line.contains(part);
    return count;
}

// A real connection to `base` (the local service, unless a test stands in for it).
struct Client {
    // The callbacks capture this, so a Client must stay where it was built and not be moved.
    Client(const QUrl &base, const QString &token, bool realDeps = false,
           const RealtimeDeadlines &deadlines = {},
           std::function<std::unique_ptr<RealtimeSocket>()> makeSocket = {})
    {
        RealtimeDeps deps;
        // With realDeps these three stay empty, and Realtime brings its own.
        if (!realDeps) {
            deps.retryTimer = std::make_unique<ShortRetryTimer>(&retries);
            // Without a random part the waits follow the plain back-off, and the tests can count
            // on their length.
            deps.jitter = [] { return 0.0; };
            deps.connectivity = std::make_unique<orvell::test::AlwaysOnline>();
        }
        deps.deadlines = deadlines;
        deps.makeSocket = std::move(makeSocket);
        realtime = std::make_unique<Realtime>(
            [base, token] {
                // Turns the service's http address into the ws one, with the token in the query.
                // That puts the token into the connection's URL, which is why tests look for it in
                // the log.
                QUrl url = base;
                url.setScheme(QStringLiteral("ws"));
                url.setPath(QStringLiteral("/ws"));
                url.setQuery(QStringLiteral("token=") + token);
                return url;
            },
            [this](const QJsonObject &event) { events << event; },
            [this](RealtimeStatus status) { statuses << status; }, std::move(deps));
    }
    Client(devserver::DevServer &server, const QString &token, bool realDeps = false)
        : Client(server.baseUrl(), token, realDeps)
    {}

    // Gives the oldest event of the type, or nullptr. The pointer leads into events, so use it
    // before the next event is appended.
    const QJsonObject *find(const QString &type) const
    {
        for (const QJsonObject &event : events) {
            if (event.value(QLatin1String("type")).toString() == type)
                return &event;
        }
        return nullptr;
    }

    // The service greets a new connection with hello, so this is the number of connections that
    // came fully up.
    int hellos() const
    {
        int count = 0;
        for (const QJsonObject &event : events)
            count += event.value(QLatin1String("type")) == QLatin1String("hello");
        return count;
    }

    // Declared before realtime and therefore destroyed after it, as the timer and the callbacks
    // write to these members while the connection lives.
    int retries = 0;
    QList<QJsonObject> events;
    QList<RealtimeStatus> statuses;
    std::unique_ptr<Realtime> realtime;
};

} // namespace

class TestRealtimeLive : public QObject {
    Q_OBJECT

    devserver::DevServer *m_server = nullptr;
    qint64 m_anna = 0;

private slots:
    void initTestCase()
    {
        g_previousHandler = qInstallMessageHandler(keepRealtimeLog);
        m_server = new devserver::DevServer(this);
        devserver::seedDemo(m_server->store(), QStringLiteral("pw"));
        QVERIFY(m_server->start() != 0);
        const devserver::User *anna = m_server->store().userByName(QStringLiteral("anna"));
        QVERIFY(anna);
        m_anna = anna->id;
    }

    // Runs even when a test returned early at a failed check, so a stalled or ungreeted service
    // does not carry over to the next one.
    void cleanup()
    {
        m_server->stallSockets(0, false);
        m_server->setGreeting(true);
        // Sockets close through the event loop, so the count needs time to fall. One left over
        // would receive the next test's pushes and closes, which address the same user.
        QTRY_COMPARE(m_server->socketCount(), 0);
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void reconnectsAfterTheServiceCloses()
    {
        Client client(*m_server, m_server->store().openSession(m_anna));
        client.realtime->start();
        QTRY_COMPARE(client.realtime->status(), RealtimeStatus::Connected);
        QCOMPARE(client.events.first().value(QLatin1String("type")).toString(),
                 QStringLiteral("hello"));

        m_server->push(m_anna, QJsonObject{{"type", "typing_start"}, {"channelId", 7}});
        QTRY_VERIFY(client.find(QStringLiteral("typing_start")));
        QCOMPARE(client.find(QStringLiteral("typing_start"))
                     ->value(QLatin1String("channelId"))
                     .toInteger(),
                 7);

        m_server->closeSockets(m_anna);
        QTRY_COMPARE(client.hellos(), 2);
        QCOMPARE(client.realtime->status(), RealtimeStatus::Connected);
        QCOMPARE(client.retries, 1);
        // A drop leads straight back to Connecting. Offline does not show up in between; it is the
        // state after stop().
        QCOMPARE(client.statuses,
                 (QList<RealtimeStatus>{RealtimeStatus::Connecting, RealtimeStatus::Connected,
                                        RealtimeStatus::Connecting, RealtimeStatus::Connected}));
        QCOMPARE(m_server->socketCount(), 1);

        client.realtime->stop();
        QCOMPARE(client.realtime->status(), RealtimeStatus::Offline);
    }

    void revokedTokenKeepsRetrying()
    {
        const QString token = m_server->store().openSession(m_anna);
        Client client(*m_server, token);
        client.realtime->start();
        QTRY_COMPARE(client.realtime->status(), RealtimeStatus::Connected);

        // The session goes first, so that the reconnect caused by the close already finds the
        // token unknown.
        m_server->store().sessions.remove(token);
        m_server->closeSockets(m_anna);
        // 1, 2, 4, 8 s of back-off, shortened.
        QTRY_VERIFY_WITH_TIMEOUT(client.retries >= 5, 10'000);
        // A fifth start means four waits are over: 20 + 40 + 80 + 160 = 300 ms. In that time no
        // attempt was greeted, and the client neither gave up nor claimed to be connected.
        QCOMPARE(client.hellos(), 1);
        QCOMPARE(client.realtime->status(), RealtimeStatus::Connecting);
        QCOMPARE(client.statuses.count(RealtimeStatus::Connected), 1);

        // Signed in again under the same token: the next retry gets through.
        m_server->store().sessions.insert(token, m_anna);
        QTRY_COMPARE_WITH_TIMEOUT(client.realtime->status(), RealtimeStatus::Connected, 10'000);
        QCOMPARE(client.hellos(), 2);
        client.realtime->stop();
    }

    // The service answers pings by itself; one that stops answering is left for a new
    // connection, which it greets as after any drop.
    void silentServiceIsLeft()
    {
        const QString token = m_server->store().openSession(m_anna);
        Client client(m_server->baseUrl(), token, false, kShortDeadlines);
        client.realtime->start();
        QTRY_COMPARE(client.realtime->status(), RealtimeStatus::Connected);
        // Long enough for a wrongly tuned deadline to show: a healthy connection must get through
        // it without a single retry.
        QTest::qWait(1000); // five pings, all answered
        QCOMPARE(client.retries, 0);
        QCOMPARE(client.hellos(), 1);

        m_server->stallSockets(m_anna, true);
        // The stall has not been lifted yet, so the second hello relies on it holding for the open
        // socket and not for the one that replaces it.
        QTRY_COMPARE_WITH_TIMEOUT(client.hellos(), 2, 5'000);
        QCOMPARE(client.retries, 1);
        QCOMPARE(client.statuses,
                 (QList<RealtimeStatus>{RealtimeStatus::Connecting, RealtimeStatus::Connected,
                                        RealtimeStatus::Connecting, RealtimeStatus::Connected}));
        QCOMPARE(loggedWith(token), 0);
        client.realtime->stop();
    }

    void ungreetedConnectionIsLeft()
    {
        m_server->setGreeting(false);
        Client client(m_server->baseUrl(), m_server->store().openSession(m_anna), false,
                      kShortDeadlines);
        client.realtime->start();
        QTRY_VERIFY_WITH_TIMEOUT(client.retries >= 2, 5'000);
        // An open socket is not enough for Connected, which waits for the hello. Further attempts
        // do not report Connecting again, so the list has one entry.
        QCOMPARE(client.statuses, QList<RealtimeStatus>{RealtimeStatus::Connecting});

        m_server->setGreeting(true);
        QTRY_COMPARE_WITH_TIMEOUT(client.realtime->status(), RealtimeStatus::Connected, 5'000);
        QCOMPARE(client.hellos(), 1);
        client.realtime->stop();
    }

    // Something accepts the connection and never answers the upgrade.
    void silentHandshakeIsLeft()
    {
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress::LocalHost));
        int accepted = 0;
        connect(&mute, &QTcpServer::newConnection, &mute, [&] {
            // The sockets stay children of the server object, so they remain open until mute is
            // destroyed at the end of the test.
            while (mute.nextPendingConnection())
                ++accepted; // kept open by the server, never written to
        });
        QUrl base;
        base.setScheme(QStringLiteral("http"));
        base.setHost(QStringLiteral("127.0.0.1"));
        base.setPort(mute.serverPort());
        Client client(base, QStringLiteral("t"), false, kShortDeadlines);
        client.realtime->start();
        // Three accepted connections are the first attempt and two retries.
        QTRY_VERIFY_WITH_TIMEOUT(accepted >= 3, 5'000);
        QVERIFY(client.retries >= 2);
        QCOMPARE(client.statuses, QList<RealtimeStatus>{RealtimeStatus::Connecting});
        client.realtime->stop();
    }

    void oversizedMessageClosesTheConnection_data()
    {
        QTest::addColumn<qint64>("maxMessage");
        // A value of -1 builds the socket with its default limits. The next rows separate the two
        // caps: 100 KiB is over a 64 KiB message cap but under a 1 MiB frame cap, then the other
        // way round. The last row sends 60 KiB, below both caps of 64 KiB.
        QTest::addColumn<qint64>("maxFrame");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<bool>("tooLarge");

        // The socket's own default takes 2 GiB.
        QTest::newRow("the default cap")
            << qint64(-1) << qint64(-1) << qint64(QtRealtimeSocket::kMaxMessageBytes + 1) << true;
        QTest::newRow("message over its cap")
            << qint64(64 * 1024) << qint64(1024 * 1024) << qint64(100 * 1024) << true;
        QTest::newRow("frame over its cap")
            << qint64(1024 * 1024) << qint64(64 * 1024) << qint64(100 * 1024) << true;
        QTest::newRow("just within")
            << qint64(64 * 1024) << qint64(64 * 1024) << qint64(60 * 1024) << false;
    }

    void oversizedMessageClosesTheConnection()
    {
        QFETCH(qint64, maxMessage);
        QFETCH(qint64, maxFrame);
        QFETCH(qint64, sent);
        QFETCH(bool, tooLarge);

        const QString token = m_server->store().openSession(m_anna);
        // The factory is called again for the reconnect, so the second socket gets the same caps
        // as the first.
        Client client(m_server->baseUrl(), token, false, {}, [maxMessage, maxFrame] {
            return maxMessage < 0 ? std::make_unique<QtRealtimeSocket>()
                                  : std::make_unique<QtRealtimeSocket>(maxMessage, maxFrame);
        });
        client.realtime->start();
        QTRY_COMPARE(client.realtime->status(), RealtimeStatus::Connected);
        // Drops the lines of earlier tests and rows, so that the size message can be counted
        // exactly.
        g_logged.clear();

        // The payload is no JSON: if it is within the caps, it must be passed over without harm to
        // the connection. The small event follows directly behind it.
        m_server->pushFrame(m_anna, QByteArray(sent, 'x'), false);
        m_server->push(m_anna, QJsonObject{{"type", "typing_start"}, {"channelId", 7}});
        if (tooLarge) {
            QTRY_COMPARE_WITH_TIMEOUT(client.hellos(), 2, 10'000);
            QCOMPARE(client.retries, 1);
            // The event was sent behind the oversized message, so it is lost with the old
            // connection and not delivered after the reconnect.
            QVERIFY(!client.find(QStringLiteral("typing_start")));
        } else {
            QTRY_VERIFY(client.find(QStringLiteral("typing_start")));
            QCOMPARE(client.retries, 0);
        }
        QCOMPARE(loggedWith(QStringLiteral("exceeded the size limit")), tooLarge ? 1 : 0);
        QCOMPARE(loggedWith(token), 0);
        client.realtime->stop();
    }

    // Nothing injected: the real timer, jitter and network state.
    void connectsWithDefaultParts()
    {
        // The client below follows the machine's real network state, so without a network the test
        // could say nothing about the connection.
        if (!SystemConnectivity().isOnline())
            QSKIP("the machine reports no network");
        Client client(*m_server, m_server->store().openSession(m_anna), true);
        client.realtime->start();
        QTRY_COMPARE(client.realtime->status(), RealtimeStatus::Connected);
        client.realtime->stop();
    }
};

QTEST_GUILESS_MAIN(TestRealtimeLive)
#include "tst_realtime_live.moc"
