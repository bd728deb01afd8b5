// The thread views over a store: the popover's list follows new threads and new activity by
// row signals, the chip follows its thread, and the intro finds the starting message.
#include "store_fixture.h"
#include "thread_views.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace orvell;
using namespace orvell::test;

namespace {

// Builds a thread of channel 100 created by member 2. Without minutesAgo the activity key is left
// out altogether, which is how a thread without activity is reported.
QJsonObject threadJson(qint64 id, const QString &name, std::optional<int> minutesAgo,
                       QJsonObject extra = {})
{
    QJsonObject t = channel(id, 1, name, {}, 0, "thread");
    t.insert("parentId", 100);
    t.insert("creatorId", 2);
    if (minutesAgo)
        t.insert(
            "lastActivityAt",
            QDateTime::currentDateTimeUtc().addSecs(-*minutesAgo * 60).toString(Qt::ISODateWithMs));
    // Goes last so that a caller's value replaces a default under the same key.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        t.insert(it.key(), it.value());
    return t;
}

QJsonObject threadEvent(const QString &type, const QJsonObject &t)
{
    return storeEvent(type, {{"thread", t}});
}

// Looks the role up by its name and lists the rows from top to bottom, so a test checks content
// and order in one comparison.
QStringList names(const QAbstractItemModel &model)
{
    QStringList list;
    const int role = model.roleNames().key("name");
    for (int row = 0; row < model.rowCount(); ++row)
        list.append(model.index(row, 0).data(role).toString());
    return list;
}

QVariant role(const QAbstractItemModel &model, int row, const char *name)
{
    return model.index(row, 0).data(model.roleNames().key(name));
}

// Writes down the model's signals as short texts in the order they arrive. The lambdas hold this,
// so the connections are bound to context: it is destroyed before seen, and no signal can reach a
// dead list.
struct RowSignals {
    QStringList seen;
    QObject context;
    explicit RowSignals(QAbstractItemModel *m)
    {
        QObject::connect(m, &QAbstractItemModel::rowsInserted, &context,
                         [this](const QModelIndex &, int a, int b) {
                             seen << QStringLiteral("+%1-%2").arg(a).arg(b);
                         });
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, &context,
                         [this](const QModelIndex &, int a, int b) {
                             seen << QStringLiteral("-%1-%2").arg(a).arg(b);
                         });
        QObject::connect(m, &QAbstractItemModel::rowsMoved, &context,
                         [this](const QModelIndex &, int a, int, const QModelIndex &, int to) {
                             // Qt gives the destination as a row counted before the move. When a
                             // row goes down, its own removal shifts the target by one: row 1
                             // moved with destination 3 ends at 2.
                             seen << QStringLiteral("move %1->%2").arg(a).arg(to > a ? to - 1 : to);
                         });
        // No row of the table expects a reset, so a model that rebuilds itself instead of
        // reporting single changes fails.
        QObject::connect(m, &QAbstractItemModel::modelReset, &context,
                         [this] { seen << QStringLiteral("reset"); });
        QObject::connect(m, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex &a, const QModelIndex &b) {
                             seen << QStringLiteral("data %1-%2").arg(a.row()).arg(b.row());
                         });
    }
};

// Server 1: text channel 100 "general" with threads "old" (3 h), "fresh" (5 min) and "new"
// (no activity yet), and 101 "random" with one thread of its own.
void seed(Store &store)
{
    QJsonObject other = threadJson(30, "elsewhere", 1);
    // Replaces the default parent 100, so this thread must stay out of the list under test.
    other.insert("parentId", 101);
    store.send(guildCreate(1, "Alpha",
                           {channel(100, 1, "general"), channel(101, 1, "random"),
                            threadJson(10, "old", 180), threadJson(11, "fresh", 5),
                            threadJson(12, "new", std::nullopt), other},
                           {member(2, "Bob"), member(3, "Cid")}));
}

} // namespace

class TestThreadViews : public QObject {
    Q_OBJECT

private slots:
    void listOrderAndRows()
    {
        Store store;
        seed(store);
        ThreadListModel list;
        list.setAppState(store.state.get());
        list.setChannelId(100);
        // "new" leads because a thread without activity counts as active now.
        QCOMPARE(names(list), (QStringList{"new", "fresh", "old"}));
        QCOMPARE(role(list, 1, "detail").toString(), QStringLiteral("0 сообщений · 5 мин назад"));
        // Without an activity time neither the age nor the separator is shown.
        QCOMPARE(role(list, 0, "detail").toString(), QStringLiteral("0 сообщений"));
    }

    // What each report does to the open popover's rows.
    void listFollowsStore_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("rowSignals");

        // One minute ago falls between "new", which counts as now, and "fresh" at five minutes,
        // hence the insertion at row 1.
        QTest::newRow("new thread with recent activity")
            << threadEvent("thread_create", threadJson(13, "newer", 1))
            << QStringList{"new", "newer", "fresh", "old"} << QStringList{"+1-1"};
        // "old" rises above "fresh" but stays below "new". The model reports this as "fresh"
        // moving from row 1 to 2, then new data for "old", which now stands at row 1.
        QTest::newRow("old thread becomes active")
            << threadEvent("thread_update", threadJson(10, "old", 0, {{"messageCount", 4}}))
            << QStringList{"new", "old", "fresh"} << QStringList{"move 1->2", "data 1-1"};
        // The activity is still five minutes old, so the thread keeps its place and its data alone
        // changes.
        QTest::newRow("thread renamed in place")
            << threadEvent("thread_update", threadJson(11, "fresher", 5))
            << QStringList{"new", "fresher", "old"} << QStringList{"data 1-1"};
        // A deletion carries ids instead of a thread object, so threadEvent does not fit here.
        QTest::newRow("thread deleted")
            << storeEvent("thread_delete", {{"guildId", 1}, {"threadId", 11}})
            << QStringList{"new", "old"} << QStringList{"-1-1"};
        QTest::newRow("another channel's thread changes nothing")
            << threadEvent("thread_create",
                           [] {
                               QJsonObject t = threadJson(31, "stranger", 0);
                               t.insert("parentId", 101);
                               return t;
                           }())
            << QStringList{"new", "fresh", "old"} << QStringList{};
        // Name and place stay the same, so the signal is the sole sign that the unread state and
        // mentions reached the row.
        QTest::newRow("unread and mentions")
            << threadEvent(
                   "thread_update",
                   threadJson(11, "fresh", 5,
                              {{"lastMessageId", 9}, {"lastReadId", 3}, {"mentionCount", 2}}))
            << QStringList{"new", "fresh", "old"} << QStringList{"data 1-1"};
    }
    void listFollowsStore()
    {
        QFETCH(QJsonObject, event);
        Store store;
        seed(store);
        ThreadListModel list;
        list.setAppState(store.state.get());
        list.setChannelId(100);
        // Checks during the event that the model's signals agree with its row counts and indexes,
        // and reports a mismatch as a test failure.
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Attached after the channel is set, so the initial filling is not recorded.
        RowSignals rowSignals(&list);
        store.send(event);
        // Makes the list apply its pending changes at once, so the rows can be checked without
        // running the event loop.
        list.flush();
        QTEST(names(list), "rows");
        QTEST(rowSignals.seen, "rowSignals");
    }

    void listSelects()
    {
        Store store;
        seed(store);
        ThreadListModel list;
        list.setAppState(store.state.get());
        list.setChannelId(100);
        list.select(11);
        // Checked first because the next line dereferences the channel.
        QVERIFY(store.state->selectedChannel());
        QCOMPARE(store.state->selectedChannel()->id, 11);
    }

    // The chip finds the message's thread in the store and follows it.
    void chipFollowsThread()
    {
        Store store;
        seed(store);
        store.state->messagesFor(100)->setLoaded(true); // events reach loaded histories
        store.send(message(500, 100));
        ThreadChipView chip;
        chip.setState(store.state.get());
        chip.setChannelId(100);
        chip.setMessageId(500);
        // The message is in the store, but no thread has started from it yet.
        QVERIFY(!chip.exists());

        QSignalSpy changed(&chip, &ThreadChipView::changed);
        // The starterMessageId ties the thread to message 500. The chip picks this up from the
        // event, without its ids being set again.
        store.send(threadEvent("thread_create", threadJson(20, "о сообщении", std::nullopt,
                                                           {{"starterMessageId", 500}})));
        QVERIFY(chip.exists());
        QCOMPARE(chip.threadId(), 20);
        QCOMPARE(chip.name(), QStringLiteral("о сообщении"));
        QCOMPARE(chip.countText(), QStringLiteral("Пока нет сообщений"));
        QCOMPARE(chip.agoText(), QString());
        QVERIFY(!chip.bold());

        // The last message, 9, is past the last read one, 1, so the thread is unread and its chip
        // turns bold.
        store.send(threadEvent("thread_update", threadJson(20, "план", 3,
                                                           {{"starterMessageId", 500},
                                                            {"messageCount", 2},
                                                            {"lastMessageId", 9},
                                                            {"lastReadId", 1}})));
        QCOMPARE(chip.name(), QStringLiteral("план"));
        QCOMPARE(chip.countText(), QStringLiteral("2 сообщения"));
        QCOMPARE(chip.agoText(), QStringLiteral("3 мин назад"));
        QVERIFY(chip.bold());
        // Muted threads are not bold.
        store.send(storeEvent("channel_settings", {{"channelId", 20}, {"muted", true}}));
        QVERIFY(!chip.bold());

        // Opening the chip selects the thread itself and not the channel that holds the message.
        chip.open();
        QCOMPARE(store.state->selectedChannel()->id, 20);
    }

    void introShowsStarter()
    {
        Store store;
        seed(store);
        // Names message 600 as the start before the store has it, so the intro has to cope with a
        // starter that turns up later.
        store.send(threadEvent("thread_create", threadJson(21, "про сообщение", std::nullopt,
                                                           {{"starterMessageId", 600}})));
        ThreadIntroView intro;
        intro.setState(store.state.get());
        intro.setThreadId(21);
        QVERIFY(intro.exists());
        QCOMPARE(intro.name(), QStringLiteral("про сообщение"));
        QCOMPARE(intro.parentName(), QStringLiteral("general"));
        // Found through creatorId 2, which seed() lists as the member Bob.
        QCOMPARE(intro.creatorName(), QStringLiteral("Bob"));
        // The parent's history is not loaded yet.
        QVERIFY(!intro.hasStarter());

        store.state->messagesFor(100)->setLoaded(true); // events reach loaded histories
        // The message arrives after the thread was set, and the intro has to notice it without
        // being told its id again.
        store.send(message(600, 100, 3));
        QVERIFY(intro.hasStarter());
        QCOMPARE(intro.starterContent(), QStringLiteral("hi"));
        QCOMPARE(intro.starterAuthorName(), QStringLiteral("Author"));
        QCOMPARE(intro.starterLabel(), QString());

        // Renaming the parent reaches the intro.
        store.send(storeEvent("channel_update", {{"channel", channel(100, 1, "main")}}));
        QCOMPARE(intro.parentName(), QStringLiteral("main"));

        // Leads back to channel 100, where the thread hangs.
        intro.selectParent();
        QCOMPARE(store.state->selectedChannel()->id, 100);
    }

    void actionsAnswer()
    {
        Store store;
        seed(store);
        store.state->messagesFor(100)->setLoaded(true); // events reach loaded histories
        store.send(message(700, 100));
        ThreadActions actions;
        actions.setState(store.state.get());
        QCOMPARE(actions.threadName(11), QStringLiteral("fresh"));
        // The proposal is made from the message's text, which is "hi" in the fixture.
        QCOMPARE(actions.suggestedName(100, 700), QStringLiteral("hi"));
        QCOMPARE(actions.authorName(100, 700), QStringLiteral("Author"));
        // An unknown message gives an empty name and no failure.
        QCOMPARE(actions.suggestedName(100, 999), QString());
        // Nobody signed in created it, and the server grants no channel management here.
        QVERIFY(!actions.canEditThread(11));
        // An unknown thread counts as not editable, so a stale id gives a plain refusal.
        QVERIFY(!actions.canEditThread(999));
    }
};

QTEST_MAIN(TestThreadViews)
#include "tst_thread_views.moc"
