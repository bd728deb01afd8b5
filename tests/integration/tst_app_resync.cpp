#include "mirror_fixture.h"

#include <QJsonArray>
#include <QTest>

using namespace orvell;
using namespace orvell::test;

// Catching up after the event socket (re)opens: passes coalesce, a 401 signs out, and after a
// reconnect the mirror equals the service, the open channel's history included.
class TestAppResync : public QObject {
    Q_OBJECT

    DemoService m_service;

    int guildListRequests() const
    {
        int count = 0;
        for (const auto &request : m_service.server.requests())
            count += request.method == "GET" && request.rawPath == QLatin1String("/api/guilds");
        return count;
    }

    void hello(qint64 userId) { m_service.server.pushFrame(userId, R"({"type":"hello"})", false); }

    static devserver::FaultRule slowGuildList(int times)
    {
        devserver::FaultRule rule;
        rule.method = "GET";
        rule.path = QRegularExpression(QStringLiteral("^/api/guilds$"));
        rule.delayMs = 300;
        rule.times = times;
        return rule;
    }

    QList<qint64> serviceIds(qint64 channelId, int newest)
    {
        QList<qint64> ids;
        for (const auto &message : m_service.store().channels.at(channelId).messages)
            ids << message.id;
        return ids.mid(std::max<qsizetype>(0, ids.size() - newest));
    }

    static QList<qint64> ids(const ChannelMessages &history)
    {
        QList<qint64> result;
        for (const Message &message : history.messages)
            result << message.id;
        return result;
    }

    void post(const QString &token, qint64 channelId, const QString &text)
    {
        const auto reply =
            m_service.api().call("POST", QStringLiteral("/api/channels/%1/messages").arg(channelId),
                                 QJsonObject{{"content", text}}, token);
        QCOMPARE(reply.status, 200);
    }

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }

    void passesCoalesce_data()
    {
        QTest::addColumn<int>("hellos");
        QTest::addColumn<int>("passes");
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("two start a second pass") << 2 << 2;
        QTest::newRow("three still only two") << 3 << 2;
    }
    void passesCoalesce()
    {
        QFETCH(int, hellos);
        QFETCH(int, passes);
        Mirror m;
        QVERIFY(m.open(m_service, QStringLiteral("anna")));
        const qint64 anna = m.state->me()->id;
        m_service.server.addFault(slowGuildList(-1));
        const int before = guildListRequests();
        const int announcesBefore = m.announces;
        for (int i = 0; i < hellos; ++i)
            hello(anna);
        QTRY_VERIFY(m.state->resyncRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!m.state->resyncRunning(), 5000);
        QTest::qWait(100);
        m_service.server.clearFaults();
        QCOMPARE(guildListRequests() - before, passes);
        QCOMPARE(m.announces - announcesBefore, passes);
    }

    void unauthorisedPassSignsOut()
    {
        Mirror m;
        QVERIFY(m.open(m_service, QStringLiteral("vera")));
        devserver::FaultRule rule = slowGuildList(1);
        rule.status = 401;
        rule.body = R"({"error":"Сессия истекла"})";
        m_service.server.addFault(rule);
        hello(m.state->me()->id);
        QTRY_COMPARE(m.state->phase(), AppState::AppPhase::loggedOut);
        QVERIFY(!m.state->resyncRunning());
        QVERIFY(!m.prefs->token());
    }

    void otherFailuresKeepTheMirror()
    {
        Mirror m;
        QVERIFY(m.open(m_service, QStringLiteral("vera")));
        const auto guilds = m.state->guilds();
        devserver::FaultRule rule = slowGuildList(1);
        rule.status = 500;
        rule.body = R"({"error":"Ошибка"})";
        m_service.server.addFault(rule);
        hello(m.state->me()->id);
        QTRY_VERIFY(m.state->resyncRunning());
        QTRY_VERIFY(!m.state->resyncRunning());
        QCOMPARE(m.state->phase(), AppState::AppPhase::ready);
        QCOMPARE(m.state->guilds(), guilds);
    }

    // The socket drops; meanwhile someone posts, deletes and renames. After the reconnect the
    // open channel shows exactly the service's newest messages and the new names.
    void reconnectCatchesUp()
    {
        Mirror m;
        QVERIFY(m.open(m_service, QStringLiteral("anna")));
        const qint64 anna = m.state->me()->id;
        devserver::Channel &lobby = m_service.channel(QStringLiteral("общий"));
        const qint64 lobbyId = lobby.id;
        const qint64 newsId = m_service.channel(QStringLiteral("новости")).id;
        const qint64 codeId = m_service.channel(QStringLiteral("код")).id;
        m.state->selectChannel(*m.state->channelById(lobbyId));
        const ChannelMessagesPtr history = m.state->historyOf(lobbyId);
        QTRY_VERIFY(history->loaded);
        m.state->selectChannel(*m.state->channelById(codeId)); // kept: loaded before, not open
        QTRY_VERIFY(m.state->historyOf(codeId)->loaded);
        m.state->selectChannel(*m.state->channelById(lobbyId));
        QVERIFY(history->messages.size() >= 2);
        const qint64 doomed = history->messages.at(history->messages.size() - 2).id;

        m_service.server.closeSockets(anna);
        QTRY_VERIFY(!m.connected());
        const QString boris = m_service.token(QStringLiteral("boris"));
        post(boris, lobbyId, QStringLiteral("пока вас не было"));
        QCOMPARE(m_service.api()
                         .call("DELETE", QStringLiteral("/api/messages/%1").arg(doomed), {}, boris)
                         .status /
                     100,
                 2);
        QCOMPARE(m_service.api()
                         .call("PATCH", QStringLiteral("/api/channels/%1").arg(newsId),
                               QJsonObject{{"name", "пресса"}}, boris)
                         .status /
                     100,
                 2);

        QTRY_VERIFY_WITH_TIMEOUT(m.connected(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m.state->channelById(newsId)->name == QStringLiteral("пресса"),
                                 5000);
        QTRY_VERIFY(!m.state->resyncRunning());
        QCOMPARE(m.state->historyOf(lobbyId), history); // the open channel keeps its history
        QVERIFY(!history->byId(doomed));
        QCOMPARE(ids(*history).mid(ids(*history).size() - 3), serviceIds(lobbyId, 3));
        QCOMPARE(history->messages.last().content, QStringLiteral("пока вас не было"));
        QVERIFY(!m.state->historyOf(codeId)); // others are dropped, to be fetched when opened
        QCOMPARE(m.state->channelById(lobbyId)->lastReadId,
                 m.state->channelById(lobbyId)->lastMessageId);
    }

    // More than a page missed: the history restarts from the newest page.
    void gapRestartsTheHistory()
    {
        Mirror m;
        QVERIFY(m.open(m_service, QStringLiteral("anna")));
        const qint64 anna = m.state->me()->id;
        const qint64 tavernId = m_service.channel(QStringLiteral("таверна")).id;
        m.state->selectChannel(*m.state->channelById(tavernId));
        const ChannelMessagesPtr history = m.state->historyOf(tavernId);
        QTRY_VERIFY(history->loaded);

        m_service.server.closeSockets(anna);
        QTRY_VERIFY(!m.connected());
        const QString boris = m_service.token(QStringLiteral("boris"));
        for (int i = 0; i < AppState::kPageSize + 5; ++i)
            post(boris, tavernId, QStringLiteral("сообщение %1").arg(i));

        QTRY_VERIFY_WITH_TIMEOUT(m.connected(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            history->messages.size() == AppState::kPageSize && !m.state->resyncRunning(), 5000);
        QCOMPARE(ids(*history), serviceIds(tavernId, AppState::kPageSize));
        QVERIFY(history->hasMore);
    }
};

QTEST_GUILESS_MAIN(TestAppResync)
#include "tst_app_resync.moc"
