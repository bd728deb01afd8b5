// The incoming call rings at once and then every 3 s for as long as the same conversation
// rings, and stops the moment it is declined, answered or replaced; the card and the call
// panel show who is in the call as the store reports it.
#include "call_views.h"
#include "store_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace orvell;
using namespace orvell::test;

namespace {

// Counts rings rather than playing them, so a test can compare totals. The count only grows, and
// tests that check it more than once compare against the running total.
struct CountingPlayer final : RingPlayer {
    int rings = 0;
    void ring() override { ++rings; }
};

// A timer the test advances by hand.
struct ManualTimer final : RingTimer {
    // Holds the last interval asked for. stop() leaves it alone, so it reads 0 only on a timer
    // that was never started.
    std::chrono::milliseconds every{0};
    std::function<void()> tick;
    int starts = 0;
    void start(std::chrono::milliseconds interval, std::function<void()> callback) override
    {
        every = interval;
        tick = std::move(callback);
        ++starts;
    }
    // Dropping the callback is the whole stop: running() and fire() both look at tick, so a timer
    // without a callback counts as stopped.
    void stop() override { tick = {}; }
    bool running() const { return bool(tick); }
    void fire(int times)
    {
        // The callback is tested again before each period, so firing a stopped timer does nothing,
        // and a callback that stops the timer ends the loop early.
        for (int i = 0; i < times && tick; ++i)
            tick();
    }
};

QJsonObject voiceState(qint64 userId, qint64 conversationId, bool muted = false)
{
    return {{"type", "voice_state"},
            {"state", QJsonObject{{"userId", userId},
                                  {"guildId", 0},
                                  {"channelId", conversationId},
                                  {"muted", muted},
                                  {"deafened", false}}}};
}

// Unlike voiceState(), which nests its fields under "state", a leave event carries the ids at the
// top level.
QJsonObject voiceLeave(qint64 userId, qint64 conversationId)
{
    return {
        {"type", "voice_leave"}, {"guildId", 0}, {"channelId", conversationId}, {"userId", userId}};
}

} // namespace

class TstCallsRing : public QObject {
    Q_OBJECT

private slots:
    // Steps: "call N" (conversation N rings), "none", "tick K" (K periods pass).
    void ringSchedule_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("rings");
        QTest::addColumn<bool>("running");

        QTest::newRow("nothing rings") << QStringList{"none", "tick 3"} << 0 << false;
        QTest::newRow("rings at once") << QStringList{"call 1"} << 1 << true;
        // One ring from the call itself and one for each of three periods: 1 + 3 = 4.
        QTest::newRow("then every period") << QStringList{"call 1", "tick 3"} << 4 << true;
        // 1 at the start, 1 for the first tick, nothing for the two repeated calls, 1 for the last
        // tick: 3. A restart on each repeat would give 5.
        QTest::newRow("the same call does not restart")
            << QStringList{"call 1", "tick 1", "call 1", "call 1", "tick 1"} << 3 << true;
        // 1 + 2 rings before the end; the five later periods find no callback and add nothing.
        QTest::newRow("stops when it ends")
            << QStringList{"call 1", "tick 2", "none", "tick 5"} << 3 << false;
        // The new conversation rings without waiting for a period: 1 + 1 for the first call, then
        // 1 + 1 for the second.
        QTest::newRow("another call restarts at once")
            << QStringList{"call 1", "tick 1", "call 2", "tick 1"} << 4 << true;
        // Ending a call also forgets its id: the same conversation counts as new afterwards and
        // rings a second time.
        QTest::newRow("rings again after an end")
            << QStringList{"call 1", "none", "call 1"} << 2 << true;
    }
    void ringSchedule()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, rings);
        QFETCH(bool, running);

        CountingPlayer player;
        ManualTimer timer;
        CallRing ring(player, timer);
        // A small interpreter for the steps. Whatever is neither "call" nor "none" is taken as a
        // tick, and both "call" and "tick" need a number after one space because parts[1] is read
        // unchecked.
        for (const QString &step : std::as_const(steps)) {
            const QStringList parts = step.split(' ');
            if (parts[0] == "call")
                ring.sync(parts[1].toLongLong());
            else if (parts[0] == "none")
                ring.sync(std::nullopt);
            else
                timer.fire(parts[1].toInt());
        }
        QCOMPARE(player.rings, rings);
        QCOMPARE(timer.running(), running);
        // The period is checked only for rows that end up ringing, since the row where nothing
        // rings leaves the interval at 0.
        if (running)
            QCOMPARE(timer.every, std::chrono::milliseconds(3000));
    }

    // The card against a store fed as the service would.
    void cardFollowsTheStore()
    {
        Store store;
        store.seed();
        CountingPlayer player;
        ManualTimer timer;
        // Declared after the store, the player and the timer, so it is destroyed before the
        // objects it was handed.
        IncomingCallView card(player, timer);
        card.setAppState(store.state.get());
        QVERIFY(!card.active());
        QCOMPARE(player.rings, 0);

        store.send(voiceState(2, 302));
        QVERIFY(card.active());
        QCOMPARE(card.conversationId(), 302);
        QCOMPARE(card.title(), QStringLiteral("Bob"));
        QCOMPARE(card.caller().value("displayName").toString(), QStringLiteral("Bob"));
        QCOMPARE(player.rings, 1);
        // Two periods on top of the immediate ring: 1 + 2 = 3.
        timer.fire(2);
        QCOMPARE(player.rings, 3);

        // Another conversation's call while this one rings changes nothing here.
        store.send(voiceState(4, 303));
        QCOMPARE(card.conversationId(), 302);
        timer.fire(1);
        QCOMPARE(player.rings, 4);
        // A single start shows that the event for 303 did not restart the schedule; the fourth
        // ring came from the same run of the timer.
        QCOMPARE(timer.starts, 1);

        // No leave event has been sent for 302, so the silence that follows comes from declining
        // alone.
        card.decline();
        QVERIFY(!card.active());
        QVERIFY(!timer.running());
        QCOMPARE(player.rings, 4);
    }

    void cardStopsWhenTheCallerLeaves()
    {
        Store store;
        store.seed();
        CountingPlayer player;
        ManualTimer timer;
        IncomingCallView card(player, timer);
        card.setAppState(store.state.get());
        store.send(voiceState(5, 301));
        QVERIFY(timer.running());
        store.send(voiceLeave(5, 301));
        QVERIFY(!card.active());
        QVERIFY(!timer.running());
        QCOMPARE(player.rings, 1);
        // A store that goes away leaves a silent card.
        store.send(voiceState(5, 301));
        // The total goes from 1 to 2: a user who left and joins again rings anew. It also leaves
        // the card active, so that taking the store away below has something to stop.
        QCOMPARE(player.rings, 2);
        card.setAppState(nullptr);
        QVERIFY(!card.active());
        QVERIFY(!timer.running());
    }

    // The avatar is the first other user in the call whom the store knows.
    void callerChoice_data()
    {
        QTest::addColumn<QList<qint64>>("inCall");
        QTest::addColumn<QString>("caller");
        QTest::newRow("known") << QList<qint64>{50} << "Zed";
        QTest::newRow("unknown first is skipped") << QList<qint64>{40, 50} << "Zed";
        // An empty name stands for no caller at all; the test maps an empty optional to an empty
        // string before comparing.
        QTest::newRow("nobody known") << QList<qint64>{40} << "";
    }
    void callerChoice()
    {
        QFETCH(QList<qint64>, inCall);
        QFETCH(QString, caller);
        Store store;
        store.seed();
        // Makes conversation 310 with user 50 as a member. User 40 appears in no member list here,
        // which is what makes it the unknown one.
        store.send(dmUpdate(310, {member(50, "Zed")}, 10));
        for (qint64 userId : std::as_const(inCall))
            store.send(voiceState(userId, 310));
        const ChannelPtr conversation = store.state->dmById(310);
        QVERIFY(conversation);
        const std::optional<User> found = callerOf(*store.state, *conversation);
        QCOMPARE(found ? found->displayName : QString(), caller);
    }

    void panelListsTheCall()
    {
        Store store;
        store.seed();
        store.send(dmUpdate(310, {member(50, "Zed"), member(51, "Yan")}, 10, "group"));
        CallPanelModel panel;
        // Checks the model's consistency each time it signals a change and reports violations as
        // test failures, so it has to be attached before the first rows arrive.
        QAbstractItemModelTester tester(&panel);
        panel.setAppState(store.state.get());
        panel.setConversationId(310);
        QVERIFY(!panel.shown());
        QVERIFY(!panel.inCall());

        // Three voice events follow before a single flush(), and one sessionChanged is expected
        // for all of them together.
        QSignalSpy session(&panel, &CallPanelModel::sessionChanged);
        store.send(voiceState(51, 310, true));
        store.send(voiceState(40, 310)); // not known to the store: left out
        store.send(voiceState(50, 310));
        panel.flush();
        QCOMPARE(panel.count(), 2);
        // Zed comes first although Yan joined earlier and sorts earlier by name, so rows follow
        // neither arrival nor display name.
        QCOMPARE(panel.rows().at(0).displayName, QStringLiteral("Zed"));
        QVERIFY(!panel.rows().at(0).muted);
        QCOMPARE(panel.rows().at(1).displayName, QStringLiteral("Yan"));
        QVERIFY(panel.rows().at(1).muted);
        QVERIFY(panel.shown());
        // The panel can be shown while inCall() is false: other people are in the conversation's
        // call, which is enough to display it.
        QVERIFY(!panel.inCall());
        QVERIFY(!panel.showStage());
        QCOMPARE(session.count(), 1);

        // Muting patches the row in place.
        QSignalSpy reset(&panel, &QAbstractItemModel::modelReset);
        // Both spies are created after the rows were filled in, so they count only what the mute
        // causes.
        QSignalSpy changed(&panel, &QAbstractItemModel::dataChanged);
        store.send(voiceState(50, 310, true));
        panel.flush();
        QVERIFY(panel.rows().at(0).muted);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(reset.count(), 0);

        store.send(voiceLeave(50, 310));
        store.send(voiceLeave(51, 310));
        panel.flush();
        QCOMPARE(panel.count(), 0);
        QVERIFY(!panel.shown());
    }
};

// The test class is declared in this source file, so the moc include below must stay: it supplies
// the meta-object through which the slots are found and run.
QTEST_MAIN(TstCallsRing)
#include "tst_calls_ring.moc"
