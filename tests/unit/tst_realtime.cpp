/*
 * Tests the reconnecting event connection without a network or a real clock. A Harness hands
 * Realtime fake sockets, timers and connectivity, then plays the service by emitting socket
 * signals and plays time by firing timers. Every call takes effect before it returns, so checks
 * follow at once without waiting. What Realtime does is read back from the recorded delays, sent
 * texts, statuses and events. A test has to call start() first, and has to fire the retry timer
 * before it can expect a further socket after a failure.
 */
#include "realtime/realtime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <stdexcept>

using namespace orvell;

namespace orvell {

// The switch has no default, so a compiler can warn when a status is added but not named here. The
// "?" is reached only by a value outside the three.
const char *statusName(RealtimeStatus status)
{
    switch (status) {
    case RealtimeStatus::Offline:
        return "Offline";
    case RealtimeStatus::Connecting:
        return "Connecting";
    case RealtimeStatus::Connected:
        return "Connected";
    }
    return "?";
}

// QCOMPARE finds this overload by argument-dependent lookup, hence its place in the namespace
// orvell. Qt Test frees the result with delete[], so it has to be a heap copy and not the literal
// itself.
char *toString(RealtimeStatus status)
{
    return qstrdup(statusName(status));
}

} // namespace orvell

namespace {

// Records what Realtime asks of a socket and does nothing by itself. In particular close() emits
// no signal, so a test decides whether and when a late report from a closed socket arrives.
class FakeSocket : public RealtimeSocket {
public:
    void open(const QUrl &address) override
    {
        url = address;
        opened = true;
    }
    void close() override { closed = true; }
    void sendText(const QString &text) override { sent << text; }
    void ping() override { ++pings; }
    // Tests set code and reason before they emit disconnected(), because the values are read while
    // that signal is handled.
    int closeCode() const override { return code; }
    QString closeReason() const override { return reason; }

    void receive(const QByteArray &text) { emit textFrame(QString::fromUtf8(text)); }
    void greet() { receive(R"({"type":"hello"})"); }

    QUrl url;
    bool opened = false;
    bool closed = false;
    QStringList sent;
    int pings = 0;
    int code = 0;
    QString reason;
};

// A timer that never runs out by itself: a test fires it by hand. Holding a callback is what makes
// it active, so cancel() and fire() both end that state by dropping the callback.
class FakeTimer : public RetryTimer {
public:
    void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override
    {
        // The list is a log that cancel() does not clear, so it tells what was armed last, not
        // what is pending now. Use isActive() for that.
        delays << delay;
        m_onTimeout = std::move(onTimeout);
    }
    void cancel() override { m_onTimeout = nullptr; }
    bool isActive() const override { return bool(m_onTimeout); }

    void fire()
    {
        // The callback is taken out before it runs because it may start this timer again. Clearing
        // the member afterwards would wipe out the new deadline.
        const auto onTimeout = std::move(m_onTimeout);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly
        // for isActive() to be right.
        m_onTimeout = nullptr;
        // On failure the macro returns from fire() only, which avoids calling an empty function;
        // the test itself goes on to its next line.
        QVERIFY2(onTimeout, "no retry was pending");
        onTimeout();
    }

    QList<std::chrono::milliseconds> delays;

private:
    std::function<void()> m_onTimeout;
};

// report() announces a change, while setting online directly changes the answer of isOnline()
// without a signal. The second way stands for a change nobody was told about.
class FakeNetwork : public Connectivity {
public:
    bool isOnline() const override { return online; }
    void report(bool value)
    {
        // Set before the signal, so that a handler asking isOnline() gets the new value. The
        // signal goes out even when the value is unchanged.
        online = value;
        emit onlineChanged(value);
    }

    bool online = true;
};

// A connection wired to fakes; every attempt opens a new FakeSocket with a fresh token.
struct Harness {
    // The callbacks capture this, so a copied or moved Harness would leave them pointing at the
    // old one.
    Q_DISABLE_COPY_MOVE(Harness)

    Harness()
    {
        // Ownership of the three fakes moves into Realtime through deps. The raw pointers kept in
        // the members serve the tests and are valid only as long as Realtime keeps the fakes.
        auto timerOwned = std::make_unique<FakeTimer>();
        auto watchdogOwned = std::make_unique<FakeTimer>();
        auto networkOwned = std::make_unique<FakeNetwork>();
        timer = timerOwned.get();
        watchdog = watchdogOwned.get();
        network = networkOwned.get();
        RealtimeDeps deps;
        deps.makeSocket = [this] {
            auto socket = std::make_unique<FakeSocket>();
            // Realtime owns the socket and decides when it goes; the list holds QPointers, which
            // become null at that moment instead of dangling.
            sockets << socket.get();
            return socket;
        };
        deps.retryTimer = std::move(timerOwned);
        deps.livenessTimer = std::move(watchdogOwned);
        deps.deadlines = {kHandshake, kHello, kPingAfter, kPongWithin};
        // The member is read anew at each call, so a test can set the jitter after construction.
        deps.jitter = [this] { return jitter; };
        deps.connectivity = std::move(networkOwned);
        realtime = std::make_unique<Realtime>(
            [this] {
                // Throws before the counter moves, so a failed request uses up no token number.
                if (addressThrows)
                    throw std::runtime_error("no session");
                // Numbered tokens (t1, t2 and so on) show whether an attempt asked for a new
                // address or reused the previous one.
                return QUrl(QStringLiteral("ws://chat.example/ws?token=t%1").arg(++addressCalls));
            },
            [this](const QJsonObject &event) {
                // Recorded before the test's own handler runs, so an event is on the list even if
                // that handler throws. The status callback below keeps the same order.
                events << event;
                if (onEvent)
                    onEvent(event);
            },
            [this](RealtimeStatus status) {
                statuses << QString::fromLatin1(statusName(status));
                if (statusThrows)
                    throw std::runtime_error("status view gone");
            },
            std::move(deps));
    }

    // Distinct, so that the deadline armed last tells which one it is.
    static constexpr std::chrono::milliseconds kHandshake{1500};
    static constexpr std::chrono::milliseconds kHello{1600};
    static constexpr std::chrono::milliseconds kPingAfter{2000};
    static constexpr std::chrono::milliseconds kPongWithin{2100};

    // Gives the last deadline armed, even if it has been cancelled since, or -1 if there was none.
    // lastDelayMs() does the same for the retry timer.
    qint64 lastDeadlineMs() const
    {
        return watchdog->delays.isEmpty() ? -1 : watchdog->delays.last().count();
    }

    qint64 lastDelayMs() const
    {
        return timer->delays.isEmpty() ? -1 : timer->delays.last().count();
    }

    // The socket of the latest attempt, which may already have failed or been closed. It is null
    // before the first attempt.
    FakeSocket *current() const { return sockets.isEmpty() ? nullptr : sockets.last().data(); }
    RealtimeStatus status() const { return realtime->status(); }

    // Fails the current attempt and, unless it is the last one, lets the retry timer open the
    // next.
    void failAttempts(int count)
    {
        // With count 3 this is fail, fire, fail, fire, fail: three sockets, three recorded delays,
        // and the third retry still pending.
        for (int i = 0; i < count; ++i) {
            emit current()->failed(QStringLiteral("ConnectionRefusedError"));
            if (i + 1 < count)
                timer->fire();
        }
    }

    // Needs an attempt under way. Both steps are required, because the open socket alone does not
    // make the status Connected; the hello does.
    void connectNow()
    {
        emit current()->connected();
        current()->greet();
    }

    // An event without a type yields an empty string, so the list keeps one entry per event.
    QStringList eventTypes() const
    {
        QStringList types;
        for (const QJsonObject &event : events)
            types << event.value(QLatin1String("type")).toString();
        return types;
    }

    FakeTimer *timer = nullptr;
    FakeTimer *watchdog = nullptr;
    FakeNetwork *network = nullptr;
    QList<QPointer<FakeSocket>> sockets;
    QList<QJsonObject> events;
    QStringList statuses;
    double jitter = 0.0;
    int addressCalls = 0;
    bool addressThrows = false;
    bool statusThrows = false;
    std::function<void(const QJsonObject &)> onEvent;
    // Declared last and so destroyed first, while the lists and flags its callbacks use still
    // exist.
    std::unique_ptr<Realtime> realtime;
};

} // namespace

// Each test builds its own Harness, so attempt counts, tokens and logs start from zero every time.
class TestRealtime : public QObject {
    Q_OBJECT

private slots:
    void backoffGrowsAndCaps_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<double>("jitter");
        QTest::addColumn<qint64>("expectedMs");

        // The delay is a base of 1 s that doubles with each failure up to 15 s, plus the jitter as
        // a fraction of one second. The second failure with 0.5 gives 2000 + 500 = 2500.
        QTest::newRow("1st, no jitter") << 1 << 0.0 << qint64(1000);
        QTest::newRow("1st, most jitter") << 1 << 0.9994 << qint64(1999);
        QTest::newRow("1st, rounded to ms") << 1 << 0.12345 << qint64(1123);
        QTest::newRow("2nd") << 2 << 0.5 << qint64(2500);
        QTest::newRow("3rd") << 3 << 0.0 << qint64(4000);
        QTest::newRow("4th") << 4 << 0.25 << qint64(8250);
        // The base would be 16 s and is cut to 15 s. The cap applies before the jitter is added,
        // which is why the next row goes beyond 15000.
        QTest::newRow("5th, capped") << 5 << 0.0 << qint64(15000);
        QTest::newRow("5th, most jitter") << 5 << 0.9994 << qint64(15999);
        QTest::newRow("12th") << 12 << 0.5 << qint64(15500);
        // Doubling 39 times goes far beyond a 32-bit integer, so the cap has to hold without the
        // base wrapping round to a small or negative delay.
        QTest::newRow("40th, no overflow") << 40 << 0.0 << qint64(15000);
    }

    void backoffGrowsAndCaps()
    {
        QFETCH(int, failures);
        QFETCH(double, jitter);
        QFETCH(qint64, expectedMs);

        Harness h;
        h.jitter = jitter;
        h.realtime->start();
        h.failAttempts(failures);

        QCOMPARE(h.timer->delays.size(), failures);
        QCOMPARE(h.lastDelayMs(), expectedMs);
        QVERIFY(h.timer->isActive());
        QCOMPARE(h.status(), RealtimeStatus::Connecting);
        // Failed attempts repeat the Connecting state, and a repeated state is not reported again.
        QCOMPARE(h.statuses, QStringList{"Connecting"});
        // One socket per attempt, each with the address asked for anew.
        QCOMPARE(h.sockets.size(), failures);
        QCOMPARE(h.addressCalls, failures);
        QCOMPARE(h.sockets.first()->url.query(), QStringLiteral("token=t1"));
        QCOMPARE(h.sockets.last()->url.query(), QStringLiteral("token=t%1").arg(failures));

        h.timer->fire();
        QCOMPARE(h.sockets.size(), failures + 1);
        QVERIFY(h.current()->opened);
    }

    void helloResetsBackoff()
    {
        Harness h;
        h.realtime->start();
        // Six failures bring the delay up to the cap, so the reset checked at the end is clearly
        // visible.
        h.failAttempts(6);
        QCOMPARE(h.lastDelayMs(), 15000);
        h.timer->fire();
        emit h.current()->connected();
        QCOMPARE(h.status(), RealtimeStatus::Connecting); // open, but not greeted yet

        h.current()->greet();
        QCOMPARE(h.status(), RealtimeStatus::Connected);
        QCOMPARE(h.eventTypes(), QStringList{"hello"});

        emit h.current()->disconnected();
        QCOMPARE(h.status(), RealtimeStatus::Connecting);
        // Back to the first step, although the socket was lost again. It is the hello that clears
        // the count of failures.
        QCOMPARE(h.lastDelayMs(), 1000);
    }

    void reconnectNowConnectsAtOnceWithBackoffReset()
    {
        Harness h;
        h.realtime->start();
        h.failAttempts(3);
        QVERIFY(h.timer->isActive());
        FakeSocket *failed = h.current();

        // Cancels the pending retry and opens the fourth socket itself; otherwise the timer would
        // later open a fifth beside it.
        h.realtime->reconnectNow();
        QVERIFY(!h.timer->isActive());
        QCOMPARE(h.sockets.size(), 4);
        QVERIFY(h.current() != failed && h.current()->opened);

        h.failAttempts(1);
        // Without the reset this fourth failure would wait 8000.
        QCOMPARE(h.lastDelayMs(), 1000);

        // Once stopped, reconnectNow() must not bring the connection back to life; only start()
        // may.
        h.realtime->stop();
        h.realtime->reconnectNow();
        QCOMPARE(h.sockets.size(), 4);
        QCOMPARE(h.status(), RealtimeStatus::Offline);
    }

    void goingOfflineDropsEverything_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("connected") << "connected";
        QTest::newRow("opening") << "opening";
        QTest::newRow("retry pending") << "retry pending";
    }

    void goingOfflineDropsEverything()
    {
        QFETCH(QString, state);

        Harness h;
        h.realtime->start();
        if (state == QLatin1String("connected"))
            h.connectNow();
        else if (state == QLatin1String("retry pending"))
            h.failAttempts(3);
        // One socket when connected or opening, three when a retry is pending, so the later checks
        // compare with this number and not with a constant.
        const qsizetype socketsBefore = h.sockets.size();
        QPointer<FakeSocket> old = h.current();

        h.network->report(true); // a repeated report is no change
        QCOMPARE(h.sockets.size(), socketsBefore);

        h.network->report(false);
        QCOMPARE(h.status(), RealtimeStatus::Offline);
        QVERIFY(!h.timer->isActive());
        QVERIFY(old->closed);
        // Late reports from the dropped socket must not schedule a retry while there is no network
        // to retry on.
        emit old->failed(QStringLiteral("RemoteHostClosedError"));
        emit old->disconnected();
        QVERIFY(!h.timer->isActive());
        QCOMPARE(h.status(), RealtimeStatus::Offline);

        h.network->report(false);
        h.realtime->reconnectNow(); // nothing to do without a network
        QCOMPARE(h.sockets.size(), socketsBefore);

        // The return of the network opens a socket at once, without going through the retry timer.
        h.network->report(true);
        QCOMPARE(h.sockets.size(), socketsBefore + 1);
        QVERIFY(h.current()->opened);
        QVERIFY(!h.timer->isActive());
        QCOMPARE(h.status(), RealtimeStatus::Connecting);
        h.failAttempts(1);
        // Matters for the "retry pending" row: its three earlier failures would otherwise make
        // this delay 8000.
        QCOMPARE(h.lastDelayMs(), 1000);
    }

    // The network may change while stopped, when nobody listens to it.
    void startFollowsTheCurrentNetwork()
    {
        Harness h;
        h.network->online = false;
        h.realtime->start();
        QCOMPARE(h.status(), RealtimeStatus::Offline);
        QVERIFY(h.sockets.isEmpty());
        // Offline is the state before the start too, so nothing has changed and nothing is
        // reported.
        QVERIFY(h.statuses.isEmpty());

        // A start without a network still counts as started: it listens, and connects when the
        // network appears.
        h.network->report(true);
        QCOMPARE(h.sockets.size(), 1);
        QCOMPARE(h.status(), RealtimeStatus::Connecting);

        h.network->report(false);
        h.realtime->stop();
        // No signal is sent, so start() can learn of it only by asking isOnline() again. Relying
        // on the last report would leave it offline.
        h.network->online = true; // came back unobserved
        h.realtime->start();
        QCOMPARE(h.sockets.size(), 2);
        QCOMPARE(h.status(), RealtimeStatus::Connecting);
    }

    void startAndStopAreIdempotent()
    {
        Harness h;
        h.realtime->start();
        // A second start while an attempt is open must not open another socket.
        h.realtime->start();
        QCOMPARE(h.sockets.size(), 1);
        h.connectNow();

        h.realtime->stop();
        h.realtime->stop();
        QCOMPARE(h.status(), RealtimeStatus::Offline);
        QVERIFY(h.sockets.first()->closed);
        QVERIFY(!h.timer->isActive());

        // Stopped means deaf to the network too.
        h.network->report(false);
        h.network->report(true);
        QCOMPARE(h.sockets.size(), 1);

        h.realtime->start();
        QCOMPARE(h.sockets.size(), 2);
        h.connectNow();
        // The doubled calls and the network reports made while stopped add nothing to this list.
        QCOMPARE(h.statuses,
                 (QStringList{"Connecting", "Connected", "Offline", "Connecting", "Connected"}));
    }

    void sendOnlyWhileConnected()
    {
        Harness h;
        const QJsonObject typing{{"type", "typing"}, {"channelId", 42}};
        h.realtime->start();
        // Messages sent before the greeting are dropped, not queued: after the hello the socket
        // has received just the one sent afterwards.
        h.realtime->send(typing);
        emit h.current()->connected();
        h.realtime->send(typing); // open but not greeted
        QVERIFY(h.current()->sent.isEmpty());

        h.current()->greet();
        h.realtime->send(typing);
        QCOMPARE(h.current()->sent.size(), 1);
        // Compared as parsed JSON, so the order of the keys does not matter. The next check asks
        // for a single line of text.
        QCOMPARE(QJsonDocument::fromJson(h.current()->sent.first().toUtf8()).object(), typing);
        QVERIFY(!h.current()->sent.first().contains(QLatin1Char('\n')));

        FakeSocket *first = h.current();
        emit first->disconnected();
        h.realtime->send(typing); // retry pending
        h.timer->fire();
        h.realtime->send(typing); // reconnecting
        h.realtime->stop();
        h.realtime->send(typing);
        // The three sends after the drop reached neither the old socket nor the one opened by the
        // retry.
        QCOMPARE(first->sent.size(), 1);
        QVERIFY(h.current()->sent.isEmpty());
    }

    void framesAfterStopAreNotDelivered_data()
    {
        QTest::addColumn<bool>("fromHandler");
        QTest::newRow("stopped between frames") << false;
        QTest::newRow("stopped by the event handler") << true;
    }

    void framesAfterStopAreNotDelivered()
    {
        QFETCH(bool, fromHandler);

        Harness h;
        h.realtime->start();
        h.connectNow();
        if (fromHandler) {
            // Here stop() runs inside the delivery of a frame, so Realtime has to cope with losing
            // its socket before its own frame handling has returned.
            h.onEvent = [&h](const QJsonObject &event) {
                if (event.value(QLatin1String("type")) == QLatin1String("message_create"))
                    h.realtime->stop();
            };
            h.current()->receive(R"({"type":"message_create"})");
        } else {
            h.realtime->stop();
        }
        QPointer<FakeSocket> old = h.sockets.last();
        // A frame that was already on its way when the connection was stopped.
        emit old->textFrame(QStringLiteral(R"({"type":"message_delete"})"));
        emit old->disconnected();

        QVERIFY(!h.eventTypes().contains(QStringLiteral("message_delete")));
        QCOMPARE(h.status(), RealtimeStatus::Offline);
        QVERIFY(old->closed);
        QVERIFY(!h.timer->isActive());
    }

    void eventsArriveInOrder()
    {
        Harness h;
        h.realtime->start();
        emit h.current()->connected();
        h.current()->receive(R"({"type":"hello"})");
        h.current()->receive(R"({"type":"message_create","id":1})");
        // An object without a type is still passed on; judging it is left to the receiver.
        h.current()->receive(R"({"id":2})");
        // A second hello is delivered like any event, but the status is already Connected and is
        // not reported again.
        h.current()->receive(R"({"type":"hello"})");
        h.current()->receive(R"({"type":"presence_update"})");

        QCOMPARE(h.eventTypes(),
                 (QStringList{"hello", "message_create", "", "hello", "presence_update"}));
        QCOMPARE(h.events.at(2).value(QLatin1String("id")).toInteger(), 2);
        QCOMPARE(h.statuses, (QStringList{"Connecting", "Connected"}));
    }

    void foreignFramesAreIgnored_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QByteArray>("payload");

        // The content would be a valid event as text; the frame being binary is reason enough to
        // ignore it.
        QTest::newRow("binary object") << true << QByteArray(R"({"type":"message_create"})");
        QTest::newRow("JSON list") << false << QByteArray(R"([{"type":"message_create"}])");
        QTest::newRow("JSON number") << false << QByteArray("42");
        QTest::newRow("JSON string") << false << QByteArray(R"("hello")");
        QTest::newRow("not JSON") << false << QByteArray("hello");
        QTest::newRow("cut short") << false << QByteArray(R"({"type":"message_create")");
        QTest::newRow("empty") << false << QByteArray();
    }

    void foreignFramesAreIgnored()
    {
        QFETCH(bool, binary);
        QFETCH(QByteArray, payload);

        Harness h;
        h.realtime->start();
        h.connectNow();
        if (binary)
            emit h.current()->binaryFrame(payload);
        else
            h.current()->receive(payload);

        // Only the greeting was delivered, and the bad frame neither closed the socket nor
        // scheduled a retry.
        QCOMPARE(h.eventTypes(), QStringList{"hello"});
        QCOMPARE(h.status(), RealtimeStatus::Connected);
        QVERIFY(!h.current()->closed);
        QVERIFY(!h.timer->isActive());

        h.current()->receive(R"({"type":"typing_start"})");
        QCOMPARE(h.eventTypes(), (QStringList{"hello", "typing_start"}));
    }

    void abandonedSocketIsHarmless_data()
    {
        QTest::addColumn<QString>("late");
        QTest::newRow("failure") << "failed";
        QTest::newRow("close") << "disconnected";
        QTest::newRow("open") << "connected";
        QTest::newRow("frame") << "frame";
    }

    void abandonedSocketIsHarmless()
    {
        QFETCH(QString, late);

        Harness h;
        h.realtime->start();
        QPointer<FakeSocket> old = h.current();
        // Abandons the first attempt while it is still opening. The second socket is then greeted
        // before the first one reports anything.
        h.realtime->reconnectNow();
        QVERIFY(old->closed);
        h.connectNow();

        if (late == QLatin1String("failed"))
            emit old->failed(QStringLiteral("SocketTimeoutError"));
        else if (late == QLatin1String("disconnected"))
            emit old->disconnected();
        else if (late == QLatin1String("connected"))
            emit old->connected();
        else
            old->receive(R"({"type":"hello"})");

        QVERIFY(!h.timer->isActive());
        // Stronger than the check above: no retry was ever scheduled, not even one cancelled
        // again.
        QVERIFY(h.timer->delays.isEmpty());
        QCOMPARE(h.status(), RealtimeStatus::Connected);
        // A hello from the old socket would show up here as a second entry.
        QCOMPARE(h.eventTypes(), QStringList{"hello"});
        QCOMPARE(h.sockets.size(), 2);
        QVERIFY(!h.current()->closed);
        h.realtime->send(QJsonObject{{"type", "idle"}, {"idle", false}});
        QCOMPARE(h.current()->sent.size(), 1);
        QVERIFY(old->sent.isEmpty());
    }

    // Qt reports one failure both as an error and as a disconnection.
    void doubleFailureReportRetriesOnce_data()
    {
        QTest::addColumn<bool>("errorFirst");
        QTest::newRow("error, then disconnected") << true;
        QTest::newRow("disconnected, then error") << false;
    }

    void doubleFailureReportRetriesOnce()
    {
        QFETCH(bool, errorFirst);

        Harness h;
        h.realtime->start();
        h.connectNow();
        FakeSocket *socket = h.current();
        if (errorFirst) {
            // The first report ends the connection and schedules the retry; the second comes from
            // a socket already given up and must be ignored in either order.
            emit socket->failed(QStringLiteral("RemoteHostClosedError"));
            emit socket->disconnected();
        } else {
            emit socket->disconnected();
            emit socket->failed(QStringLiteral("RemoteHostClosedError"));
        }
        QCOMPARE(h.timer->delays.size(), 1);
        QCOMPARE(h.lastDelayMs(), 1000);

        h.timer->fire();
        QCOMPARE(h.sockets.size(), 2);
        h.failAttempts(1);
        // This is the second failure since the hello. If the double report had counted as two, the
        // delay would be 4000.
        QCOMPARE(h.lastDelayMs(), 2000); // counted once
    }

    void statusReportedOnlyOnChange()
    {
        Harness h;
        h.realtime->start();
        h.failAttempts(2);
        h.timer->fire();
        h.connectNow();
        h.current()->greet();
        emit h.current()->failed(QStringLiteral("RemoteHostClosedError"));
        h.network->report(false);
        h.realtime->stop();
        h.network->report(true);
        h.realtime->start();
        h.realtime->stop();
        h.realtime->stop();

        // The two failures, the second hello, the stop while offline, the network's return while
        // stopped and the last stop each leave the state as it was and so are missing here.
        QCOMPARE(h.statuses, (QStringList{"Connecting", "Connected", "Connecting", "Offline",
                                          "Connecting", "Offline"}));
    }

    // A path that died silently must not look connected for ever: each silence ends in the
    // ordinary back-off, and the next greeting resynchronises as after any drop.
    void silenceDropsIntoBackoff_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QStringList>("statuses");

        // Without a greeting the first attempt never counted as connected, so the drop stays
        // within Connecting. Connected comes from the retry at the end of the test.
        QTest::newRow("handshake never completes")
            << "handshake" << QStringList{"Connecting", "Connected"};
        QTest::newRow("no hello") << "hello" << QStringList{"Connecting", "Connected"};
        QTest::newRow("ping unanswered")
            << "pong" << QStringList{"Connecting", "Connected", "Connecting", "Connected"};
    }

    void silenceDropsIntoBackoff()
    {
        QFETCH(QString, stage);
        QFETCH(QStringList, statuses);

        Harness h;
        h.realtime->start();
        // Each stage arms its own deadline: opening, then waiting for the hello, then quiet time,
        // then waiting for the pong.
        QCOMPARE(h.lastDeadlineMs(), Harness::kHandshake.count());
        if (stage != QLatin1String("handshake")) {
            emit h.current()->connected();
            QCOMPARE(h.lastDeadlineMs(), Harness::kHello.count());
        }
        if (stage == QLatin1String("pong")) {
            h.current()->greet();
            QCOMPARE(h.lastDeadlineMs(), Harness::kPingAfter.count());
            QCOMPARE(h.current()->pings, 0);
            // The first expiry after the greeting only sends a ping and arms the shorter wait for
            // an answer; the socket stays open.
            h.watchdog->fire();
            QCOMPARE(h.current()->pings, 1);
            QCOMPARE(h.lastDeadlineMs(), Harness::kPongWithin.count());
            QVERIFY(!h.current()->closed);
        }
        FakeSocket *silent = h.current();
        QVERIFY(!h.timer->isActive());

        // Has to be set up before the deadline fires. It also makes the test fail if the message
        // is not logged.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("connection ended")));
        // Whatever the stage, the deadline now pending is the one whose expiry drops the
        // connection.
        h.watchdog->fire();
        QVERIFY(silent->closed);
        QCOMPARE(h.status(), RealtimeStatus::Connecting);
        QVERIFY(h.timer->isActive());
        QCOMPARE(h.lastDelayMs(), 1000);
        QVERIFY(!h.watchdog->isActive());
        // Its late reports change nothing.
        emit silent->disconnected();
        silent->greet();
        // Still the one retry: neither the late close nor the late hello of the silent socket is
        // acted on.
        QCOMPARE(h.timer->delays.size(), 1);

        h.timer->fire();
        QCOMPARE(h.sockets.size(), 2);
        QCOMPARE(h.lastDeadlineMs(), Harness::kHandshake.count());
        h.connectNow();
        QCOMPARE(h.status(), RealtimeStatus::Connected);
        QCOMPARE(h.statuses, statuses);
        // The pong stage was greeted on both sockets, the other two only on the second. The hello
        // from the silent socket is not counted.
        QCOMPARE(h.eventTypes().count(QStringLiteral("hello")), stage == "pong" ? 2 : 1);
    }

    // Anything from the service proves the path alive and postpones the next ping; before the
    // greeting nothing but the greeting counts.
    void trafficKeepsTheConnection_data()
    {
        QTest::addColumn<QString>("traffic");
        QTest::newRow("pong") << "pong";
        QTest::newRow("event") << "event";
        QTest::newRow("binary frame") << "binary";
        QTest::newRow("undecodable frame") << "garbage";
    }

    void trafficKeepsTheConnection()
    {
        QFETCH(QString, traffic);

        Harness h;
        h.realtime->start();
        emit h.current()->connected();
        // An event ahead of the greeting does not move the connection on to the ping stage; it is
        // still the hello that is awaited.
        h.current()->receive(R"({"type":"message_create"})");
        QCOMPARE(h.lastDeadlineMs(), Harness::kHello.count());

        h.current()->greet();
        h.watchdog->fire(); // quiet for a while: ping
        QCOMPARE(h.current()->pings, 1);
        QCOMPARE(h.lastDeadlineMs(), Harness::kPongWithin.count());
        // Stands for any sign of life from the service, including frames whose content is ignored.
        const auto hear = [&] {
            if (traffic == QLatin1String("pong"))
                emit h.current()->pong();
            else if (traffic == QLatin1String("event"))
                h.current()->receive(R"({"type":"typing_start"})");
            else if (traffic == QLatin1String("binary"))
                emit h.current()->binaryFrame(QByteArray("\x01"));
            else
                h.current()->receive("not json");
        };
        hear();
        // Hearing something replaces the wait for the pong with a new quiet period, so the next
        // expiry pings again instead of dropping the connection.
        QCOMPARE(h.lastDeadlineMs(), Harness::kPingAfter.count());
        h.watchdog->fire();
        QCOMPARE(h.current()->pings, 2);
        hear();
        QCOMPARE(h.lastDeadlineMs(), Harness::kPingAfter.count());

        QCOMPARE(h.status(), RealtimeStatus::Connected);
        QVERIFY(!h.current()->closed);
        QVERIFY(!h.timer->isActive());
        QCOMPARE(h.sockets.size(), 1);
    }

    // A deadline belongs to its socket: whatever drops the socket drops the deadline.
    void droppingTheSocketCancelsItsDeadline_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("stop") << "stop";
        QTest::newRow("offline") << "offline";
        QTest::newRow("closed by the service") << "closed";
    }

    void droppingTheSocketCancelsItsDeadline()
    {
        QFETCH(QString, how);

        Harness h;
        h.realtime->start();
        h.connectNow();
        QVERIFY(h.watchdog->isActive());
        if (how == QLatin1String("stop"))
            h.realtime->stop();
        else if (how == QLatin1String("offline"))
            h.network->report(false);
        else
            emit h.current()->disconnected();
        QVERIFY(!h.watchdog->isActive());

        h.realtime->reconnectNow(); // only "closed" still has a network and a session
        // After a stop or without a network reconnectNow() opens nothing, so no deadline is armed.
        // The last one on record is then still the ping deadline of the dropped connection.
        QCOMPARE(h.watchdog->isActive(), how == QLatin1String("closed"));
        QCOMPARE(h.lastDeadlineMs(), how == QLatin1String("closed") ? Harness::kHandshake.count()
                                                                    : Harness::kPingAfter.count());
    }

    // The service's words reach the log quoted and escaped, never as lines of their own.
    void closeIsLoggedWithTheServiceTextQuoted_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("logged");

        QTest::newRow("service's reason")
            << 4001 << QStringLiteral("bye\nforged line \x1b[2J") << int(QtDebugMsg)
            << QStringLiteral("connection ended: closed with code 4001 "
                              "\"bye\\nforged line \\u001b[2J\"");
        // 1009 is the WebSocket close code for a message that is too big. It is logged as a
        // warning, while an ordinary close is only a debug message.
        QTest::newRow("over the size limit")
            << 1009 << QStringLiteral("Maximum framesize exceeded.") << int(QtWarningMsg)
            << QStringLiteral("connection closed: a message exceeded the size limit: \"Maximum "
                              "framesize exceeded.\"");
    }

    void closeIsLoggedWithTheServiceTextQuoted()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        QFETCH(int, level);
        QFETCH(QString, logged);

        Harness h;
        h.realtime->start();
        h.connectNow();
        h.current()->code = code;
        h.current()->reason = reason;
        // The text is matched exactly, level included, and must be set up before the signal is
        // emitted.
        QTest::ignoreMessage(QtMsgType(level), qPrintable(logged));
        emit h.current()->disconnected();
        QCOMPARE(h.status(), RealtimeStatus::Connecting);
        // Both kinds of close lead to the ordinary retry, the size limit included.
        QCOMPARE(h.lastDelayMs(), 1000);
    }

    void throwingHandlersDoNotBreakTheConnection()
    {
        Harness h;
        h.statusThrows = true;
        h.onEvent = [](const QJsonObject &) { throw std::runtime_error("view gone"); };
        const QRegularExpression failed(QStringLiteral("handler.*failed"));
        // Each call excuses one message, so there must be one for every handler that throws: one
        // for start(), two for connectNow() and one for the event after it.
        QTest::ignoreMessage(QtWarningMsg, failed); // status: Connecting
        h.realtime->start();
        QTest::ignoreMessage(QtWarningMsg, failed); // status: Connected
        QTest::ignoreMessage(QtWarningMsg, failed); // the hello itself
        h.connectNow();
        QTest::ignoreMessage(QtWarningMsg, failed);
        h.current()->receive(R"({"type":"message_create"})");

        QCOMPARE(h.status(), RealtimeStatus::Connected);
        // Both events were delivered, so a throwing handler neither stops later frames nor counts
        // as a lost connection.
        QCOMPARE(h.eventTypes(), (QStringList{"hello", "message_create"}));
        QVERIFY(!h.timer->isActive());
    }

    void failingAddressSchedulesRetry()
    {
        Harness h;
        h.addressThrows = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("set-up.*failed")));
        h.realtime->start();
        // The address is asked for by the attempt itself, and when that throws no socket is left
        // behind. The failure is treated like a refused connection, with the first delay of 1000.
        QVERIFY(h.sockets.isEmpty());
        QCOMPARE(h.status(), RealtimeStatus::Connecting);
        QCOMPARE(h.timer->delays.size(), 1);
        QCOMPARE(h.lastDelayMs(), 1000);

        h.addressThrows = false;
        // The retry asks for the address again, so a passing failure mends itself without another
        // start().
        h.timer->fire();
        QCOMPARE(h.sockets.size(), 1);
        QVERIFY(h.current()->opened);
    }
};

QTEST_GUILESS_MAIN(TestRealtime)
#include "tst_realtime.moc"
