/*
 * Checks that a channel is opened in the same complete way whatever brought it into view. Each
 * table row supplies functions that prepare the service, prepare the client, cause the opening and
 * name the channel expected afterwards; opens() runs them in that order against a fresh service
 * and mirror. It records every history's opening counter before the act, then requires exactly one
 * more opening for the expected channel, a loaded first page and a read position that has reached
 * the service. Rows hold functions instead of ids because the table is built before any service
 * exists.
 */
#include "mirror_fixture.h"

#include <QTest>
#include <functional>
#include <map>

using namespace orvell;
using namespace orvell::test;

namespace {

// One way a channel comes to be shown. Each row runs against a service of its own, since some
// change the service's servers and channels.
struct OpeningCase {
    // Runs inside Mirror::open, before sign-in, when the service's data and the saved preferences
    // can still shape the start.
    std::function<void(DemoService &, Prefs &)> beforeSignIn;
    // Openings made here do not count towards the expected one, because the counters are read
    // afterwards.
    std::function<void(Mirror &, DemoService &)> setup; // before the counts are taken
    // Left empty, the counters are not read at all, so the expected channel must have been opened
    // exactly once since the mirror was created.
    std::function<void(Mirror &, DemoService &)> act;   // empty: signing in is the act
    // The channel that must then be open.
    std::function<qint64(Mirror &, DemoService &)> opened;
    // Extra checks for one row, run last, after the page has loaded and the read position has
    // arrived.
    std::function<void(Mirror &, DemoService &)> check;
    // Stands last so that rows signing in as anna can leave it out of their initializer.
    QString user = QStringLiteral("anna");
};

// Looks the name up in the service at the time of the call, so a channel made during the act can
// be found, while one being removed must be looked up before its removal.
qint64 channelId(DemoService &service, const char *name)
{
    return service.channel(QString::fromUtf8(name)).id;
}

qint64 guildId(DemoService &service, const char *name)
{
    return service.guild(QString::fromUtf8(name)).id;
}

// The server's first text channel as the mirror lists it: what a server opens by default.
qint64 firstTextChannel(Mirror &m, qint64 guild)
{
    // An empty server gives 0, which opens() rejects as an expected channel.
    const QList<ChannelPtr> text = m.state->guildById(guild)->textChannels();
    return text.isEmpty() ? 0 : text.first()->id;
}

// Starts a catch-up pass and waits until it is over.
void catchUp(Mirror &m, DemoService &service)
{
    // Taken before the frame is sent. Waiting for resyncRunning() alone could succeed at once,
    // before the pass had even started; the rise in this count shows that it has.
    const int passes = m.announces;
    service.server.pushFrame(m.state->me()->id, R"({"type":"hello"})", false);
    QTRY_VERIFY_WITH_TIMEOUT(m.announces > passes, 10'000);
    // A timeout here leaves only this helper, not the test, so opens() asks currentTestFailed()
    // after the act.
    QTRY_VERIFY_WITH_TIMEOUT(!m.state->resyncRunning(), 10'000);
}

} // namespace

// Lets a row travel through the QVariant behind addColumn and QFETCH.
Q_DECLARE_METATYPE(OpeningCase)

// Every way a channel comes to be shown prepares its opening: its history's first page is
// fetched, what is new is marked from where the user stopped reading, and the channel is read.
// Besides the select calls this covers the start-up, joining and creating, and the selection
// moving because the open channel or server went away, by an event or while disconnected.
class TestAppOpenings : public QObject {
    Q_OBJECT

private slots:
    void opens_data()
    {
        QTest::addColumn<OpeningCase>("c");
        // Wraps a name as an "opened" function: the lookup waits until the row runs and has a
        // service to ask.
        const auto named = [](const char *name) {
            return [name](Mirror &, DemoService &s) { return channelId(s, name); };
        };
        const auto club = [](DemoService &s) { return guildId(s, "Орвелл Клуб"); };
        const auto games = [](DemoService &s) { return guildId(s, "Игротека"); };
        const auto conversation = [](Mirror &, DemoService &s) {
            return s.conversationOf(QStringLiteral("anna"), QStringLiteral("boris")).id;
        };
        // Asks the mirror rather than the service, so it also gives the right answer after a
        // channel has been removed from the client's list.
        const auto clubDefault = [club](Mirror &m, DemoService &s) {
            return firstTextChannel(m, club(s));
        };

        // The remembered channel has unread messages: they are marked new from where the user
        // stopped, and the service hears that the channel was read.
        auto readMark = std::make_shared<qint64>(0);
        // readMark is shared by the two lambdas, which run at different times and outlive this
        // function. It keeps the read position from before sign-in, because the acknowledgement
        // overwrites the service's copy.
        QTest::newRow("start-up") << OpeningCase{
            [club, readMark](DemoService &s, Prefs &prefs) {
                const qint64 lobby = channelId(s, "общий");
                prefs.setLastGuild(club(s));
                prefs.setLastChannel(club(s), lobby);
                *readMark = s.store().lastRead.at({s.userId("anna"), lobby});
            },
            {},
            {},
            named("общий"),
            [readMark](Mirror &m, DemoService &s) {
                const qint64 lobby = channelId(s, "общий");
                // The new mark must still stand at the old position although the channel has been
                // read by now.
                QCOMPARE(m.state->historyOf(lobby)->newAfterId(), std::optional<qint64>(*readMark));
                const qint64 newest = *s.channel(QStringLiteral("общий")).lastMessageId();
                QTRY_COMPARE_WITH_TIMEOUT(s.store().lastRead.at({s.userId("anna"), lobby}), newest,
                                          5000);
            }};

        QTest::newRow("selectChannel") << OpeningCase{
            {},
            {},
            [](Mirror &m, DemoService &s) {
                m.state->selectChannel(*m.state->channelById(channelId(s, "новости")));
            },
            named("новости"),
            {}};
        QTest::newRow("selectGuild")
            << OpeningCase{{},
                           {},
                           [games](Mirror &m, DemoService &s) { m.state->selectGuild(games(s)); },
                           named("таверна"),
                           {}};
        QTest::newRow("selectDM") << OpeningCase{
            {},
            {},
            [conversation](Mirror &m, DemoService &s) { m.state->selectDM(conversation(m, s)); },
            conversation,
            {}};
        QTest::newRow("selectHome with a remembered conversation")
            << OpeningCase{{},
                           [conversation, club](Mirror &m, DemoService &s) {
                               // Visiting the conversation and then leaving for a server gives
                               // selectHome something to return to. This visit already raises the
                               // conversation's counter, so the act must raise it once more.
                               m.state->selectDM(conversation(m, s));
                               m.state->selectGuild(club(s));
                           },
                           [](Mirror &m, DemoService &) { m.state->selectHome(); },
                           conversation,
                           {}};
        QTest::newRow("openDM") << OpeningCase{
            {},
            {},
            [](Mirror &m, DemoService &s) {
                // The conversation with boris already exists in the service, and that same one
                // must open instead of a new one.
                await(m.state->peopleActions().openDM({s.userId("boris")}));
            },
            conversation,
            {}};
        QTest::newRow("createThread")
            << OpeningCase{{},
                           {},
                           [](Mirror &m, DemoService &s) {
                               await(m.state->channelActions().createThread(
                                   channelId(s, "общий"), QStringLiteral("ветка")));
                           },
                           named("ветка"),
                           {}};
        QTest::newRow("createGuild")
            << OpeningCase{{},
                           {},
                           [](Mirror &m, DemoService &) {
                               await(m.state->guildActions().createGuild(
                                   QStringLiteral("Новый"), QStringLiteral("friends")));
                           },
                           [](Mirror &m, DemoService &) {
                               // The new server has no id known beforehand, so it is taken as the
                               // last one in the mirror's list.
                               return firstTextChannel(m, m.state->guilds().last()->id);
                           },
                           {}};
        QTest::newRow("joinGuild")
            << OpeningCase{[games](DemoService &s, Prefs &) {
                               // Membership is removed before sign-in, so the client starts
                               // without the server and the join is a real one.
                               s.store().guilds.at(games(s)).members.erase(s.userId("anna"));
                           },
                           {},
                           [](Mirror &m, DemoService &) {
                               // The invite is given as a full link here and as a bare code in the
                               // next row, so both forms are covered.
                               await(m.state->guildActions().joinGuild(
                                   QStringLiteral("https://chat.example/invite/games")));
                           },
                           named("таверна"),
                           {}};
        // Only the chosen channel opens: the server's default one is neither fetched nor read.
        QTest::newRow("joinGuild with a start channel")
            << OpeningCase{[club](DemoService &s, Prefs &) {
                               s.store().guilds.at(club(s)).members.erase(s.userId("egor"));
                           },
                           {},
                           [](Mirror &m, DemoService &s) {
                               await(m.state->guildActions().joinGuild(QStringLiteral("orvell"), {},
                                                                       channelId(s, "новости")));
                           },
                           named("новости"),
                           [clubDefault](Mirror &m, DemoService &s) {
                               // No history object at all means that the default channel was never
                               // opened, not even briefly on the way to the chosen one.
                               QVERIFY(!m.state->historyOf(clubDefault(m, s)));
                           },
                           QStringLiteral("egor")};

        QTest::newRow("deleting the selected server")
            << OpeningCase{{},
                           {},
                           [club](Mirror &m, DemoService &s) {
                               // With the selected server gone, the selection moves to the default
                               // channel of the other server.
                               await(m.state->guildActions().deleteGuild(club(s)));
                           },
                           named("таверна"),
                           {}};
        QTest::newRow("guild_delete of the selected server")
            << OpeningCase{{},
                           {},
                           [club](Mirror &m, DemoService &s) {
                               // The event goes to the mirror alone. The service keeps the server,
                               // which stays available to lookups by name.
                               m.state->onEvent(eventOf(
                                   "guild_delete", {{"guildId", club(s)}, {"reason", "kicked"}}));
                           },
                           named("таверна"),
                           {}};
        QTest::newRow("thread_delete of the open thread") << OpeningCase{
            {},
            [](Mirror &m, DemoService &s) {
                // Opens the thread in the setup, so the act below is left with one opening: the
                // channel shown in its place.
                m.state->selectChannel(*m.state->channelById(channelId(s, "Обсуждение релиза")));
            },
            [club](Mirror &m, DemoService &s) {
                m.state->onEvent(
                    eventOf("thread_delete", {{"guildId", club(s)},
                                              {"threadId", channelId(s, "Обсуждение релиза")}}));
            },
            named("общий"),
            {}};
        QTest::newRow("channel_delete of the open channel") << OpeningCase{
            {},
            [](Mirror &m, DemoService &s) {
                m.state->selectChannel(*m.state->channelById(channelId(s, "новости")));
            },
            [club](Mirror &m, DemoService &s) {
                m.state->onEvent(
                    eventOf("channel_delete",
                            {{"guildId", club(s)}, {"channelId", channelId(s, "новости")}}));
            },
            clubDefault,
            {}};

        // Changes the service made while the client was away, found by the catch-up pass.
        QTest::newRow("catching up: the open channel is gone") << OpeningCase{
            {},
            [](Mirror &m, DemoService &s) {
                m.state->selectChannel(*m.state->channelById(channelId(s, "новости")));
            },
            [club](Mirror &m, DemoService &s) {
                // The id is fetched first because the name can no longer be looked up once the
                // channel is erased.
                const qint64 news = channelId(s, "новости");
                // The channel must leave both the server's list and the channel table to keep the
                // service's data consistent. No event is sent, so the client can find out only
                // through the pass.
                s.store().guilds.at(club(s)).channelIds.removeAll(news);
                s.store().channels.erase(news);
                catchUp(m, s);
            },
            clubDefault,
            {}};
        QTest::newRow("catching up: the selected server is gone")
            << OpeningCase{{},
                           [games](Mirror &m, DemoService &s) { m.state->selectGuild(games(s)); },
                           [games](Mirror &m, DemoService &s) {
                               // Ending the membership is enough to make the server vanish for
                               // anna, while it still exists in the service.
                               s.store().guilds.at(games(s)).members.erase(s.userId("anna"));
                               catchUp(m, s);
                           },
                           clubDefault,
                           {}};
    }

    void opens()
    {
        QFETCH(OpeningCase, c);
        // Declared before the mirror and therefore destroyed after it, so the client never
        // outlives its service.
        DemoService service;
        QVERIFY(service.start());
        Mirror m;
        if (c.beforeSignIn)
            m.beforeSignIn = [&](Prefs &prefs) { c.beforeSignIn(service, prefs); };
        QVERIFY(m.open(service, c.user));
        if (c.setup)
            c.setup(m, service);
        // A failed check inside a row's function returns from that function only. Without this
        // test the run would go on from a half-prepared state.
        QVERIFY(!QTest::currentTestFailed());

        std::map<qint64, int> serials;
        if (c.act) {
            // Copies the numbers, since the histories themselves change during the act.
            for (const auto &[id, history] : m.state->channelMessages())
                serials[id] = history->openSerial();
            c.act(m, service);
            QVERIFY(!QTest::currentTestFailed());
        }

        const qint64 expected = c.opened(m, service);
        QVERIFY(expected != 0);
        QTRY_VERIFY(m.state->selectedChannel());
        QCOMPARE(m.state->selectedChannel()->id, expected);
        const ChannelMessagesPtr history = m.state->historyOf(expected);
        QVERIFY2(history, "the open channel has no history");
        // A channel without an earlier history reads as 0 here and must now be at 1; one opened
        // once before must be at 2. No increase means the opening was skipped, and a larger one
        // that it ran twice.
        QCOMPARE(history->openSerial(), serials[expected] + 1);
        QTRY_VERIFY_WITH_TIMEOUT(history->loaded(), 10'000);
        QVERIFY(!history->error());
        const auto &stored = service.store().channels.at(expected).messages;
        // A channel holding more than one page must show exactly kPageSize messages, a shorter one
        // everything it has.
        QCOMPARE(history->messages().size(),
                 std::min<qsizetype>(static_cast<qsizetype>(stored.size()), AppState::kPageSize));
        // Read: the service hears of it. (The mirror's own record is not looked at: the echo of
        // a join or a creation replaces it with the service's view before the acknowledgement.)
        if (!stored.empty()) {
            // A newly made channel may hold no messages and then has no position to check.
            // Indexing with [] makes a missing position read as 0, so the check keeps waiting
            // where at() would throw.
            const std::pair<qint64, qint64> key{service.userId(c.user), expected};
            QTRY_COMPARE_WITH_TIMEOUT(service.store().lastRead[key], stored.back().id, 5000);
        }
        // Comes last so that the start-up row can compare the new mark after the read has gone
        // through.
        if (c.check)
            c.check(m, service);
    }
};

QTEST_GUILESS_MAIN(TestAppOpenings)
#include "tst_app_openings.moc"
