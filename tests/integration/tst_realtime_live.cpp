#include "always_online.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "realtime/realtime.h"

#include <QJsonObject>
#include <QTest>

using namespace orvell;

namespace orvell {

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
    explicit ShortRetryTimer(int *started)
        : m_started(started)
    {}
    void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override
    {
        ++*m_started;
        m_timer.start(delay / 50, std::move(onTimeout));
    }
    void cancel() override { m_timer.cancel(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QtRetryTimer m_timer;
    int *m_started;
};

// A real connection to the local service, as anna.
struct Client {
    Client(devserver::DevServer &server, const QString &token, bool realDeps = false)
    {
        RealtimeDeps deps;
        if (!realDeps) {
            deps.retryTimer = std::make_unique<ShortRetryTimer>(&retries);
            deps.jitter = [] { return 0.0; };
            deps.connectivity = std::make_unique<orvell::test::AlwaysOnline>();
        }
        const QUrl base = server.baseUrl();
        realtime = std::make_unique<Realtime>(
            [base, token] {
                QUrl url = base;
                url.setScheme(QStringLiteral("ws"));
                url.setPath(QStringLiteral("/ws"));
                url.setQuery(QStringLiteral("token=") + token);
                return url;
            },
            [this](const QJsonObject &event) { events << event; },
            [this](RealtimeStatus status) { statuses << status; }, std::move(deps));
    }

    const QJsonObject *find(const QString &type) const
    {
        for (const QJsonObject &event : events) {
            if (event.value(QLatin1String("type")).toString() == type)
                return &event;
        }
        return nullptr;
    }

    int hellos() const
    {
        int count = 0;
        for (const QJsonObject &event : events)
            count += event.value(QLatin1String("type")) == QLatin1String("hello");
        return count;
    }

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
        m_server = new devserver::DevServer(this);
        devserver::seedDemo(m_server->store(), QStringLiteral("pw"));
        QVERIFY(m_server->start() != 0);
        const devserver::User *anna = m_server->store().userByName(QStringLiteral("anna"));
        QVERIFY(anna);
        m_anna = anna->id;
    }

    void cleanup() { QTRY_COMPARE(m_server->socketCount(), 0); }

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

        m_server->store().sessions.remove(token);
        m_server->closeSockets(m_anna);
        // 1, 2, 4, 8 s of back-off, shortened.
        QTRY_VERIFY_WITH_TIMEOUT(client.retries >= 5, 10'000);
        QCOMPARE(client.hellos(), 1);
        QCOMPARE(client.realtime->status(), RealtimeStatus::Connecting);
        QCOMPARE(client.statuses.count(RealtimeStatus::Connected), 1);

        // Signed in again under the same token: the next retry gets through.
        m_server->store().sessions.insert(token, m_anna);
        QTRY_COMPARE_WITH_TIMEOUT(client.realtime->status(), RealtimeStatus::Connected, 10'000);
        QCOMPARE(client.hellos(), 2);
        client.realtime->stop();
    }

    // Nothing injected: the real timer, jitter and network state.
    void connectsWithDefaultParts()
    {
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
