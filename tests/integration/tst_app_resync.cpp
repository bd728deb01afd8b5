/*
 * Drives client mirrors against a demo service running in the same process and checks how they
 * catch up with it. A test either pushes a hello frame, which starts a catch-up pass on the live
 * connection, or closes the user's sockets and waits for the client to connect again. Fault rules
 * delay, refuse or replace chosen answers, so that a pass can be caught while it runs and its
 * result compared with the service's store. Posts and renames stay in the shared service, so
 * expected values are read from the store or from baselines taken inside the test.
 */
#include "mirror_fixture.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace orvell;
using namespace orvell::test;

// Catching up after the event socket (re)opens: passes coalesce, a 401 signs out, and after a
// reconnect the mirror equals the service, the open channel's history included.
class TestAppResync : public QObject {
    Q_OBJECT

    DemoService m_service;

    // Each catch-up pass asks for the server list once, so this count stands for the number of
    // passes. The whole path is compared, which keeps requests for one server's detail out of it.
    int guildListRequests() const
    {
        int count = 0;
        for (const auto &request : m_service.server.requests())
            count += request.method == "GET" && request.rawPath == QLatin1String("/api/guilds");
        return count;
    }

    // Plays the greeting a client gets when its socket opens. The client answers with a catch-up
    // pass, so no reconnect is needed to start one.
    void hello(qint64 userId) { m_service.server.pushFrame(userId, R"({"type":"hello"})", false); }

    // The 300 ms delay keeps resyncRunning() true long enough for a polling QTRY check to see it.
    // Callers pass -1 to hold back each list request until clearFaults(), or 1 for a single
    // request, and may add a status and body.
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
        // With 10 messages and newest 3 the copy starts at index 7. The clamp to 0 returns a
        // shorter history whole.
        return ids.mid(std::max<qsizetype>(0, ids.size() - newest));
    }

    static QList<qint64> ids(const ChannelMessages &history)
    {
        QList<qint64> result;
        for (const Message &message : history.messages())
            result << message.id;
        return result;
    }

    // Posts through the HTTP API as another user would. A failed QCOMPARE returns from this helper
    // only: the failure is recorded, but the calling test goes on.
    void post(const QString &token, qint64 channelId, const QString &text)
    {
        const auto reply =
            m_service.api().call("POST", QStringLiteral("/api/channels/%1/messages").arg(channelId),
                                 QJsonObject{{"content", text}}, token);
        QCOMPARE(reply.status, 200);
    }

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }

    // A hello that arrives during a pass asks for one more pass afterwards. Of three hellos the
    // first starts a pass, the second requests another and the third adds nothing, hence two.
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
        // Added after open(), so the start-up itself is not slowed.
        m_service.server.addFault(slowGuildList(-1));
        // The shared service has already logged the requests of the start-up and of earlier tests,
        // so only the difference counts.
        const int before = guildListRequests();
        const int announcesBefore = m.announces;
        for (int i = 0; i < hellos; ++i)
            hello(anna);
        QTRY_VERIFY(m.state->resyncRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!m.state->resyncRunning(), 5000);
        // A surplus pass would begin after the flag went down; this pause gives it time to show in
        // the counts.
        QTest::qWait(100);
        m_service.server.clearFaults();
        QCOMPARE(guildListRequests() - before, passes);
        QCOMPARE(m.announces - announcesBefore, passes);
    }

    void unauthorisedPassSignsOut()
    {
        Mirror m;
        QVERIFY(m.open(m_service, QStringLiteral("vera")));
        // Keeps the delay of the slow rule and turns its one answer into a refusal.
        devserver::FaultRule rule = slowGuildList(1);
        rule.status = 401;
        rule.body = R"({"error":"Сессия истекла"})";
        m_service.server.addFault(rule);
        hello(m.state->me()->id);
        QTRY_COMPARE(m.state->phase(), AppState::AppPhase::loggedOut);
        QVERIFY(!m.state->resyncRunning());
        // The saved token must go as well, or the next start would try the refused session again.
        QVERIFY(!m.prefs->token());
    }

    void otherFailuresKeepTheMirror()
    {
        Mirror m;
        QVERIFY(m.open(m_service, QStringLiteral("vera")));
        // The list holds pointers, so the comparison at the end asks for the very same records,
        // not for equal ones.
        const auto guilds = m.state->guilds();
        devserver::FaultRule rule = slowGuildList(1);
        rule.status = 500;
        rule.body = R"({"error":"Ошибка"})";
        m_service.server.addFault(rule);
        hello(m.state->me()->id);
        // Seeing the pass run comes first: without this the next check could succeed before the
        // hello had even arrived.
        QTRY_VERIFY(m.state->resyncRunning());
        QTRY_VERIFY(!m.state->resyncRunning());
        QCOMPARE(m.state->phase(), AppState::AppPhase::ready);
        QCOMPARE(m.state->guilds(), guilds);
    }

    // One server's detail does not decode. At start-up that server is left out and the user
    // gets the others; a catch-up pass keeps its record as it was and still applies every other
    // server, conversation and friend. Each time one line says which server was passed over.
    void malformedServerDetail_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("start-up") << true;
        QTest::newRow("catching up") << false;
    }
    void malformedServerDetail()
    {
        QFETCH(bool, atStart);
        DemoService service; // its servers are renamed here
        QVERIFY(service.start());
        const qint64 club = service.guild(QStringLiteral("Орвелл Клуб")).id;
        const qint64 games = service.guild(QStringLiteral("Игротека")).id;
        const qint64 group = [&] {
            for (const auto &[id, channel] : service.store().channels) {
                if (channel.kind == QLatin1String("group"))
                    return id;
            }
            return qint64(0);
        }();
        devserver::FaultRule broken;
        broken.method = "GET";
        broken.path = QRegularExpression(QStringLiteral("^/api/guilds/%1$").arg(club));
        broken.status = 200;
        // The answer is sound JSON with status 200; only the channel id is text where a number
        // belongs. The failure therefore arises while decoding, and the log line can name the
        // exact place, channels[0].id.
        broken.body =
            QStringLiteral("{\"id\": %1, \"name\": \"Сломано\", \"channels\": [{\"id\": \"x\"}]}")
                .arg(club)
                .toUtf8();
        const QRegularExpression logLine(
            QStringLiteral("^server %1 detail malformed, not applied: \"channels\\[0\\]\\.id: ")
                .arg(club));

        Mirror m;
        if (atStart) {
            broken.times = 2; // the start and the pass that follows the greeting
            service.server.addFault(broken);
            // One call covers one message, and a message that never comes fails the test. Two
            // calls thus demand exactly one line from each of the two bad answers.
            QTest::ignoreMessage(QtWarningMsg, logLine);
            QTest::ignoreMessage(QtWarningMsg, logLine);
            QVERIFY(m.open(service, QStringLiteral("anna")));
            QCOMPARE(m.state->guilds().size(), 1);
            QCOMPARE(m.state->guilds().first()->id, games);
            QCOMPARE(m.state->selectedGuildId(), std::optional<qint64>(games));
            QVERIFY(m.state->guilds().first()->channels);
            // The next pass finds the detail sound again.
            service.server.pushFrame(m.state->me()->id, R"({"type":"hello"})", false);
            QTRY_COMPARE(m.state->guilds().size(), 2);
            QTRY_VERIFY(!m.state->resyncRunning());
            // The recovered server returns to its place ahead of the other one instead of being
            // appended.
            QCOMPARE(m.state->guilds().first()->id, club);
            return;
        }

        QVERIFY(m.open(service, QStringLiteral("anna")));
        const GuildPtr kept = m.state->guildById(club);
        const auto channels = kept->channels;
        service.server.addFault(broken);
        // These names are assigned straight in the store, which sends no event, so only the
        // catch-up pass can bring them to the mirror.
        service.guild(QStringLiteral("Игротека")).name = QStringLiteral("Игротека 2");
        service.store().channels.at(group).name = QStringLiteral("Поход 2");
        QTest::ignoreMessage(QtWarningMsg, logLine);
        const int passes = m.announces;
        service.server.pushFrame(m.state->me()->id, R"({"type":"hello"})", false);
        // Nothing slows this pass, so its running flag could rise and fall between two polls. The
        // announcement count stays raised and cannot be missed.
        QTRY_VERIFY(m.announces > passes);
        QTRY_VERIFY(!m.state->resyncRunning());
        QCOMPARE(m.state->guilds().size(), 2);
        QCOMPARE(m.state->guilds().first(), kept);
        QCOMPARE(kept->name, QStringLiteral("Орвелл Клуб"));
        QCOMPARE(kept->channels, channels);
        QCOMPARE(m.state->guildById(games)->name, QStringLiteral("Игротека 2"));
        QCOMPARE(m.state->dmById(group)->name, QStringLiteral("Поход 2"));
    }

    // What the service says reaches the log quoted and escaped, on one line.
    void serverTextIsQuotedInTheLog()
    {
        Mirror m;
        QVERIFY(m.open(m_service, QStringLiteral("vera")));
        devserver::FaultRule rule = slowGuildList(1);
        rule.status = 500;
        // After JSON decoding the message holds a real line break and an escape character. The
        // expected log text spells both out again as visible escapes.
        rule.body = "{\"message\":\"line one\\nline two\\u001b[31m\"}";
        m_service.server.addFault(rule);
        QTest::ignoreMessage(QtInfoMsg, "pass ended: \"line one\\nline two\\u001b[31m\"");
        hello(m.state->me()->id);
        QTRY_VERIFY(m.state->resyncRunning());
        QTRY_VERIFY(!m.state->resyncRunning());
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
        QTRY_VERIFY(history->loaded());
        m.state->selectChannel(*m.state->channelById(codeId)); // kept: loaded before, not open
        QTRY_VERIFY(m.state->historyOf(codeId)->loaded());
        m.state->selectChannel(*m.state->channelById(lobbyId));
        // Guards the index below, which takes the message before the last one.
        QVERIFY(history->messages().size() >= 2);
        const qint64 doomed = history->messages().at(history->messages().size() - 2).id;

        m_service.server.closeSockets(anna);
        // The changes below must happen while the client hears no events, so wait until it has
        // noticed the loss.
        QTRY_VERIFY(!m.connected());
        const QString boris = m_service.token(QStringLiteral("boris"));
        post(boris, lobbyId, QStringLiteral("пока вас не было"));
        // Integer division accepts any success code: 200 and 204 both give 2.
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
        // The new name can only come from the catch-up, so it shows that a pass has got that far;
        // the check after it waits for the end.
        QTRY_VERIFY_WITH_TIMEOUT(m.state->channelById(newsId)->name == QStringLiteral("пресса"),
                                 5000);
        QTRY_VERIFY(!m.state->resyncRunning());
        QCOMPARE(m.state->historyOf(lobbyId), history); // the open channel keeps its history
        QVERIFY(!history->byId(doomed));
        // If the channel ended in 7, 8, 9, then 8 was deleted and 10 posted, and both sides must
        // now end in 7, 9, 10.
        QCOMPARE(ids(*history).mid(ids(*history).size() - 3), serviceIds(lobbyId, 3));
        QCOMPARE(history->messages().last().content, QStringLiteral("пока вас не было"));
        QVERIFY(!m.state->historyOf(codeId)); // others are dropped, to be fetched when opened
        // The message missed during the break counts as read, because its channel was open.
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
        QTRY_VERIFY(history->loaded());

        m_service.server.closeSockets(anna);
        QTRY_VERIFY(!m.connected());
        const QString boris = m_service.token(QStringLiteral("boris"));
        // If a page held 50 messages, 55 would be posted: the newest page then no longer reaches
        // back to anything the client knew, and joining the two would leave a hole.
        for (int i = 0; i < AppState::kPageSize + 5; ++i)
            post(boris, tavernId, QStringLiteral("сообщение %1").arg(i));

        QTRY_VERIFY_WITH_TIMEOUT(m.connected(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            history->messages().size() == AppState::kPageSize && !m.state->resyncRunning(), 5000);
        QCOMPARE(ids(*history), serviceIds(tavernId, AppState::kPageSize));
        // The older messages are no longer held but can still be fetched page by page.
        QVERIFY(history->hasMore());
    }
};

// Runs under QCoreApplication, without a display. The .moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAppResync)
#include "tst_app_resync.moc"
