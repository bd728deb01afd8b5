// Forwarding, search and pins over a store: the targets follow the store by row signals, the
// send goes to each chosen target in turn, search pages on, pins drop what was unpinned.
#include "api/api_exception.h"
#include "forward_models.h"
#include "forwarded_view.h"
#include "result_lists.h"
#include "store_fixture.h"

#include <QAbstractItemModelTester>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>

using namespace orvell;
using namespace orvell::test;
using namespace std::chrono_literals;

namespace {

// Reads one role from every row as text, so that ids, titles and flags all compare with a
// QStringList: the number 101 gives "101", a bool gives "true" or "false". A name the model does
// not list makes key() return 0, which is Qt::DisplayRole, so spell role names exactly.
QStringList column(const QAbstractItemModel &model, const QByteArray &name)
{
    QStringList list;
    const int role = model.roleNames().key(name);
    for (int row = 0; row < model.rowCount(); ++row)
        list.append(model.index(row, 0).data(role).toString());
    return list;
}

// Author and time are the same for every message; tests tell messages apart by id, channel and
// content.
Message found(qint64 id, qint64 channelId, const QString &content)
{
    Message m;
    m.id = id;
    m.channelId = channelId;
    m.author.id = 2;
    m.author.displayName = QStringLiteral("Bob");
    m.content = content;
    m.createdAt = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
    return m;
}

// A forward that takes a moment, so that overlapping sends would show in the log.
QCoro::Task<void> slowForward(QStringList *log, qint64 failAt, qint64 channelId, QString comment)
{
    // Logged before the first suspension, so "start" is in the log as soon as the call is made.
    // Sends that overlapped would show two "start" lines in a row.
    log->append(QStringLiteral("start %1 %2").arg(channelId).arg(comment));
    co_await QCoro::sleepFor(5ms);
    // Thrown before "done" is logged, so a failed target leaves just its "start" line.
    if (channelId == failAt)
        throw ApiException(403, QStringLiteral("Нет доступа к каналу"));
    log->append(QStringLiteral("done %1").arg(channelId));
}

// The service's search over `total` matches, `pageSize` at a time; `given` caps how many it
// really hands out. Answers take `delay`.
struct FakeSearch {
    // What each page reports as the total, whatever number of messages is really handed out.
    int total = 45;
    int pageSize = 20;
    int given = 45;
    std::chrono::milliseconds delay{1};
    bool fail = false;
    // The offset of each request in call order; its size tells a test how many searches were made.
    QList<int> offsets;
};

// The query is taken by value because the coroutine uses it after the sleep, when the caller's
// string may be gone. The FakeSearch is held by pointer and must outlive the answer.
QCoro::Task<SearchPage> answer(FakeSearch *search, QString query, int offset)
{
    search->offsets.append(offset);
    // The delay is read here, when the call starts, while fail, total and given are read after the
    // sleep. A test that changes them in between changes what a waiting answer will hold, but not
    // when it comes.
    co_await QCoro::sleepFor(search->delay);
    if (search->fail)
        throw ApiException(500, QStringLiteral("Поиск недоступен"));
    SearchPage page;
    page.total = search->total;
    // The last page is short: offset 40 with 45 given yields i from 40 to 44. With given at 20,
    // offset 20 yields no messages while the total still says 45. Odd i goes to channel 101 and
    // even i to 999, so both known and unknown channels turn up in one page.
    for (int i = offset; i < std::min(offset + search->pageSize, search->given); ++i)
        page.messages.append(found(1000 + i, i % 2 ? 101 : 999, query + QString::number(i)));
    co_return page;
}

LookupCalls searchCalls(FakeSearch *search)
{
    LookupCalls calls;
    // A plain lambda that returns the task from answer(). Were it a coroutine itself, its capture
    // would live in the lambda object and could be gone when the coroutine resumes.
    calls.search = [search](qint64, QString query, int offset) {
        return answer(search, std::move(query), offset);
    };
    return calls;
}

// Finishes without suspending, so the list is ready as soon as the call returns.
QCoro::Task<QList<Message>> pinned(QList<Message> list)
{
    co_return list;
}

// The id is recorded only after the failure check, so the list holds the unpins that succeeded.
QCoro::Task<void> pinCall(QList<qint64> *unpinned, bool fail, qint64 messageId)
{
    co_await QCoro::sleepFor(1ms);
    if (fail)
        throw ApiException(403, QStringLiteral("Нет прав"));
    unpinned->append(messageId);
}

} // namespace

// Each test seeds a Store of its own and builds its models over it, so no test depends on what
// another one left behind. Store events are sent by hand to play the part of the service.
class TestLookupModels : public QObject {
    Q_OBJECT

private slots:
    void targetsInStoreOrder();
    void targetsFilterAndChoice();
    void targetsFollowTheStore();
    void send_data();
    void send();
    void paging_data();
    void paging();
    void staleAnswerIgnored();
    void searchFailure();
    void resultLabels();
    void pinsUnpin_data();
    void pinsUnpin();
    void pinsCanUnpin_data();
    void pinsCanUnpin();
    void forwardedLink();
};

// Alpha's text channels (the voice one left out), Beta's, then the conversations.
void TestLookupModels::targetsInStoreOrder()
{
    Store store;
    store.seed();
    ForwardTargetsModel targets;
    // Checks the model's signals and indexes at every change and fails the test on a breach. It is
    // attached before setAppState so that the first fill is checked too.
    QAbstractItemModelTester tester(&targets);
    targets.setAppState(store.state.get());
    QCOMPARE(column(targets, "channelId"),
             (QStringList{"100", "101", "102", "201", "301", "302", "303"}));
    // Skips the first two Alpha rows: what is left is 102, 201, 301, 302 and 303, one subtitle
    // each.
    QCOMPARE(column(targets, "subtitle").mid(2, 5),
             (QStringList{"Alpha", "Beta", "Личные сообщения", "Личные сообщения", "Группа"}));
    // Rows 3 and 4 are 201, a server channel, and 301, a conversation.
    QCOMPARE(column(targets, "icon").mid(3, 2), (QStringList{"hash", "at"}));
}

void TestLookupModels::targetsFilterAndChoice()
{
    Store store;
    store.seed();
    // Its parent 101 is "general", which is where the title "general › ideas" comes from. It is
    // added before the state is set, so the first fill already has it.
    QJsonObject thread = channel(110, 1, "ideas", {}, 0, "thread");
    thread.insert("parentId", 101);
    store.send(storeEvent("channel_create", {{"channel", thread}}));

    ForwardController forward;
    forward.setState(store.state.get());
    // The controller's own model: ticking here is what changes the controller's send label.
    ForwardTargetsModel &targets = *forward.targets();
    QAbstractItemModelTester tester(&targets);

    // A server's name finds its text channels and threads.
    targets.setQuery(QStringLiteral("  ALPHA"));
    // The spaces and capitals in the query make no difference, and the thread comes after the text
    // channels.
    QCOMPARE(column(targets, "title"),
             (QStringList{"rules", "general", "random", "general › ideas"}));

    // Ticked against the row order on purpose: 102 is the third row and 100 the first. The
    // "chosen" column follows the rows, while chosenIds() must keep 102 first.
    targets.toggle(102);
    targets.toggle(100);
    QCOMPARE(forward.sendLabel(), QStringLiteral("Переслать (2)"));
    QCOMPARE(column(targets, "chosen"), (QStringList{"true", "false", "true", "false"}));

    // Hidden by the filter, still chosen, still in the order ticked.
    targets.setQuery(QStringLiteral("beta"));
    QCOMPARE(column(targets, "channelId"), QStringList{"201"});
    targets.toggle(201);
    QCOMPARE(targets.chosenIds(), (QList<qint64>{102, 100, 201}));
    QCOMPARE(forward.sendLabel(), QStringLiteral("Переслать (3)"));

    // A second toggle takes the target out and leaves the order of the others alone.
    targets.toggle(100);
    QCOMPARE(targets.chosenIds(), (QList<qint64>{102, 201}));
    targets.setQuery(QStringLiteral("nothing like it"));
    QCOMPARE(targets.rowCount(), 0);
}

void TestLookupModels::targetsFollowTheStore()
{
    Store store;
    store.seed();
    ForwardTargetsModel targets;
    targets.setAppState(store.state.get());
    // The spies start after the first fill, so they count only what the store events cause.
    QSignalSpy resets(&targets, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&targets, &QAbstractItemModel::dataChanged);
    QSignalSpy removals(&targets, &QAbstractItemModel::rowsRemoved);

    store.send(storeEvent("channel_update", {{"channel", channel(101, 1, "talk-about")}}));
    // Brings the model up to date before it is read, so the checks do not depend on event loop
    // timing.
    targets.flush();
    QCOMPARE(column(targets, "title").at(1), QStringLiteral("talk-about"));
    // A rename must reach the view as one dataChanged on a row that stays where it is.
    QCOMPARE(changes.size(), 1);

    store.send(storeEvent("channel_delete", {{"guildId", 1}, {"channelId", 102}}));
    targets.flush();
    QCOMPARE(removals.size(), 1);
    QVERIFY(!column(targets, "channelId").contains("102"));
    // Neither event may reset the model, since a reset makes a view rebuild its rows and lose its
    // place.
    QCOMPARE(resets.size(), 0);
}

// Chosen targets in the order ticked; "gone" are deleted from the store before sending (999
// was never known). The fake forward fails for `failAt`.
void TestLookupModels::send_data()
{
    // The column is compared with the choice again after sending, so it gives both the order of
    // sending and the choice that must remain.
    QTest::addColumn<QList<qint64>>("chosen");
    QTest::addColumn<QList<qint64>>("gone");
    QTest::addColumn<qint64>("failAt");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("error");

    // A failAt of 0 matches no id in the table, so nothing fails. Plain literals go into QString
    // columns as UTF-8 text.
    QTest::newRow("one target") << QList<qint64>{101} << QList<qint64>{} << qint64(0)
                                << QStringList{"start 101 hi", "done 101"} << "Сообщение переслано"
                                << "";
    QTest::newRow("three targets, one after the other")
        << QList<qint64>{301, 101, 201} << QList<qint64>{} << qint64(0)
        << QStringList{"start 301 hi", "done 301",     "start 101 hi",
                       "done 101",     "start 201 hi", "done 201"}
        << "Переслано в 3 чата"
        << "";
    // The first target has been sent by then, yet no result is announced, and 301 is not tried at
    // all.
    QTest::newRow("failure at the second of three")
        << QList<qint64>{101, 201, 301} << QList<qint64>{} << qint64(201)
        << QStringList{"start 101 hi", "done 101", "start 201 hi"} << ""
        << "Нет доступа к каналу";
    // Three chosen, one sent, so the text is the one for a single target.
    QTest::newRow("vanished target skipped, count is what was sent")
        << QList<qint64>{101, 102, 999} << QList<qint64>{102} << qint64(0)
        << QStringList{"start 101 hi", "done 101"} << "Сообщение переслано"
        << "";
    // Nothing can be sent, which is an error and not a result with a count of zero.
    QTest::newRow("every target vanished")
        << QList<qint64>{102, 999} << QList<qint64>{102} << qint64(0) << QStringList{} << ""
        << "Выбранные чаты больше недоступны";
}

void TestLookupModels::send()
{
    QFETCH(QList<qint64>, chosen);
    QFETCH(QList<qint64>, gone);
    QFETCH(qint64, failAt);
    QFETCH(QString, error);

    Store store;
    store.seed();
    ForwardController forward;
    forward.setState(store.state.get());
    forward.setMessageId(5);
    QStringList log;
    LookupCalls fake;
    // The lambda refers to the local log, which is good as long as the test waits for the sends to
    // end before returning.
    fake.forward = [&log, failAt](qint64, qint64 channelId, QString comment) {
        return slowForward(&log, failAt, channelId, std::move(comment));
    };
    forward.setCalls(fake);
    // Ids are ticked without asking whether the store knows them: 999 is taken into the choice as
    // well.
    for (const qint64 id : chosen)
        forward.targets()->toggle(id);
    // Deleted after being ticked, so the controller holds ids that the store no longer has.
    for (const qint64 id : gone)
        store.send(storeEvent("channel_delete", {{"guildId", 1}, {"channelId", id}}));

    QSignalSpy sent(&forward, &ForwardController::sent);
    QFETCH(QStringList, calls);
    QFETCH(QString, result);
    // The log shows "hi", so the comment is trimmed before it reaches the call.
    forward.send(QStringLiteral("  hi \n"));
    // With no live target there is nothing to wait for, so busy is checked only when a call is
    // expected.
    if (!calls.isEmpty()) {
        QVERIFY(forward.busy());
        QVERIFY(!forward.canSend());
    }
    // Ignored while one runs.
    forward.send(QStringLiteral("again"));
    QTRY_VERIFY(!forward.busy());

    // Had the second send run beside the first, its "again" lines would be in this log.
    QCOMPARE(log, calls);
    QCOMPARE(forward.error(), error);
    // One signal for the whole batch, not one per target, and none after a failure.
    QCOMPARE(sent.size(), result.isEmpty() ? 0 : 1);
    if (!result.isEmpty())
        QCOMPARE(sent.first().first().toString(), result);
    // The choice stays as it was for another try.
    QCOMPARE(forward.targets()->chosenIds(), chosen);
    QVERIFY(forward.canSend());
}

// A page of 20 over 45 matches; `given` is how many the service really hands out.
void TestLookupModels::paging_data()
{
    QTest::addColumn<int>("given");
    // Row counts add up over the pages: 20, then 20 + 20, then 40 + 5.
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QList<int>>("offsets");

    QTest::newRow("all pages") << 45 << QList<int>{20, 40, 45} << QList<int>{0, 20, 40};
    // 20 rows of a reported 45 would still look unfinished, so hasMore() must turn false on the
    // empty page or the list would keep asking for offset 20.
    QTest::newRow("an empty page ends the paging") << 20 << QList<int>{20, 20} << QList<int>{0, 20};
}

void TestLookupModels::paging()
{
    QFETCH(QList<int>, counts);
    Store store;
    store.seed();
    FakeSearch search;
    QFETCH(int, given);
    search.given = given;
    SearchResultsModel results;
    QAbstractItemModelTester tester(&results);
    // Attached before the first query, so it also covers the step from no results to the first
    // page.
    QSignalSpy resets(&results, &QAbstractItemModel::modelReset);
    results.setCalls(searchCalls(&search));
    results.setAppState(store.state.get());
    results.setGuildId(1);
    results.setQuery(QStringLiteral("hi"));

    // Checked before the event loop runs again: the caption changes as soon as the query is set.
    QCOMPARE(results.caption(), QStringLiteral("Ищем…"));
    for (int i = 0; i < counts.size(); ++i) {
        // The first pass waits for the search started by setQuery; later passes ask for the next
        // page.
        if (i > 0)
            results.loadMore();
        QVERIFY(results.loading());
        QTRY_VERIFY(!results.loading());
        QCOMPARE(results.caption(), QStringLiteral("Найдено: 45"));
        QCOMPARE(results.rowCount(), counts.at(i));
        QCOMPARE(results.total(), 45);
        // True after every page but the last; for the first row that is true, true, false.
        QCOMPARE(results.hasMore(), i + 1 < counts.size());
    }
    // Nothing more to ask for.
    results.loadMore();
    QVERIFY(!results.loading());
    QFETCH(QList<int>, offsets);
    // Proves that the loadMore() after the end made no request.
    QCOMPARE(search.offsets, offsets);
    QCOMPARE(resets.size(), 0);
}

// The query changes while the first answer is on its way: that answer is dropped.
void TestLookupModels::staleAnswerIgnored()
{
    Store store;
    store.seed();
    FakeSearch search;
    search.delay = 80ms;
    SearchResultsModel results;
    results.setCalls(searchCalls(&search));
    results.setAppState(store.state.get());
    results.setGuildId(1);
    results.setQuery(QStringLiteral("old"));
    // Waits until the first search has really been asked for; otherwise the new query could take
    // its place before any answer was on the way.
    QTRY_COMPARE(search.offsets.size(), 1);

    // The first answer has already begun its 80 ms sleep, so it still comes late, after the new
    // one.
    search.delay = 1ms;
    search.total = 3;
    search.given = 3;
    results.setQuery(QStringLiteral("new"));
    QTRY_COMPARE(search.offsets.size(), 2);
    QTRY_VERIFY(!results.loading());
    QCOMPARE(results.rowCount(), 3);
    // Long enough for the old answer to have come.
    QTest::qWait(150);
    QCOMPARE(results.rowCount(), 3);
    QCOMPARE(results.total(), 3);
    const int card = results.roleNames().key("card");
    // The count alone would not tell the answers apart: the old one also holds three messages by
    // now, as it reads the changed numbers on waking. Its first text would be "old0".
    QCOMPARE(results.index(0).data(card).toMap().value("content").toString(),
             QStringLiteral("new0"));
}

void TestLookupModels::searchFailure()
{
    Store store;
    store.seed();
    FakeSearch search;
    search.fail = true;
    SearchResultsModel results;
    results.setCalls(searchCalls(&search));
    results.setAppState(store.state.get());
    results.setGuildId(1);
    results.setQuery(QStringLiteral("hi"));
    // Waits for the error itself, so that the checks below see the state after the failure has
    // been handled.
    QTRY_VERIFY(!results.error().isEmpty());
    QCOMPARE(results.error(), QStringLiteral("Поиск недоступен"));
    QVERIFY(!results.loading());
    QCOMPARE(results.rowCount(), 0);
}

// A result in a channel the server lists is labelled with its name; otherwise "#?". The
// labels follow the server's channel list.
void TestLookupModels::resultLabels()
{
    Store store;
    store.seed();
    FakeSearch search;
    search.total = 2;
    search.given = 2;
    SearchResultsModel results;
    results.setCalls(searchCalls(&search));
    results.setAppState(store.state.get());
    results.setGuildId(1);
    results.setQuery(QStringLiteral("hi"));
    QTRY_COMPARE(results.rowCount(), 2);
    // Message 0 is in channel 999, which the seeded store lacks, and message 1 is in 101.
    QCOMPARE(column(results, "channelLabel"), (QStringList{"#?", "#general"}));

    // The channel appears after the results did, so the label has to change on a row already
    // shown.
    store.send(storeEvent("channel_create", {{"channel", channel(999, 1, "late")}}));
    results.flush();
    QCOMPARE(column(results, "channelLabel"), (QStringList{"#late", "#general"}));
}

void TestLookupModels::pinsUnpin_data()
{
    QTest::addColumn<bool>("fail");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("unpinned leaves at once") << false << QStringList{"1", "3"};
    QTest::newRow("failure keeps the card") << true << QStringList{"1", "2", "3"};
}

void TestLookupModels::pinsUnpin()
{
    QFETCH(bool, fail);
    Store store;
    store.seed();
    QList<qint64> unpinned;
    LookupCalls calls;
    calls.pins = [](qint64 channelId) {
        return pinned(
            {found(1, channelId, "a"), found(2, channelId, "b"), found(3, channelId, "c")});
    };
    // The flag is ignored, since this test only unpins.
    calls.setPinned = [&unpinned, fail](qint64 messageId, bool) {
        return pinCall(&unpinned, fail, messageId);
    };
    PinsModel pins;
    QAbstractItemModelTester tester(&pins);
    pins.setCalls(calls);
    pins.setAppState(store.state.get());
    pins.setChannelId(301);
    QTRY_COMPARE(pins.rowCount(), 3);
    QVERIFY(!pins.loading());

    PendingCall *call = pins.unpin(2);
    // The spy is in time because the fake sleeps for 1 ms before it ends, and the event loop has
    // not run since unpin().
    QSignalSpy finished(call, &PendingCall::finished);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toBool(), !fail);
    QFETCH(QStringList, left);
    // On success card 2 goes without the pins being fetched into the list again by the test; on
    // failure all three stay in order.
    QCOMPARE(column(pins, "messageId"), left);
    QCOMPARE(unpinned, fail ? QList<qint64>{} : QList<qint64>{2});
}

void TestLookupModels::pinsCanUnpin_data()
{
    QTest::addColumn<qint64>("channelId");
    QTest::addColumn<qint64>("permissions");
    QTest::addColumn<bool>("canUnpin");

    const auto manageMessages = static_cast<qint64>(Permission::manageMessages);
    // Conversations have no server permissions, so 0 must still allow unpinning there.
    QTest::newRow("direct conversation") << qint64(302) << qint64(0) << true;
    QTest::newRow("group") << qint64(303) << qint64(0) << true;
    QTest::newRow("server channel, member") << qint64(101) << qint64(0) << false;
    QTest::newRow("server channel, moderator") << qint64(101) << manageMessages << true;
}

void TestLookupModels::pinsCanUnpin()
{
    QFETCH(qint64, channelId);
    QFETCH(qint64, permissions);
    Store store;
    store.seed();
    // Sends server 1 again, now with permissions and just the one channel the row needs.
    if (permissions != 0) {
        QJsonObject event = guildCreate(1, "Alpha", {channel(101, 1, "general")}, {});
        // QJsonObject hands out copies, so the inner object is taken out, changed and put back;
        // changing the copy alone would have no effect on the event.
        QJsonObject guild = event.value("guild").toObject();
        guild.insert("permissions", permissions);
        event.insert("guild", guild);
        store.send(event);
    }
    LookupCalls calls;
    calls.pins = [](qint64) { return pinned({}); };
    PinsModel pins;
    pins.setCalls(calls);
    pins.setAppState(store.state.get());
    // The id goes through a double, which holds whole numbers exactly up to 2^53.
    pins.setChannelId(static_cast<double>(channelId));
    QFETCH(bool, canUnpin);
    QCOMPARE(pins.canUnpin(), canUnpin);
}

// The footer links to the source only while its channel is known.
void TestLookupModels::forwardedLink()
{
    Store store;
    store.seed();
    Forwarded forwarded;
    forwarded.messageId = 9;
    forwarded.channelId = 999;
    forwarded.channelName = QStringLiteral("late");
    forwarded.author.displayName = QStringLiteral("Bob");
    forwarded.createdAt = QDateTime(QDate(2024, 3, 5), QTime(9, 7));
    const QVariantMap map = forwardedMap(forwarded);
    // The name comes from the forward itself, so the footer can be written while the store does
    // not know channel 999.
    QCOMPARE(map.value("footer").toString(), QStringLiteral("#late · 05.03.2024 09:07"));
    QCOMPARE(map.value("authorName").toString(), QStringLiteral("Bob"));
    QVERIFY(map.value("sticker").toMap().isEmpty());
    // No forward gives an empty map.
    QVERIFY(forwardedMap(std::optional<Forwarded>()).isEmpty());

    ForwardedLink link;
    link.setState(store.state.get());
    link.setChannelId(map.value("channelId").toDouble());
    QVERIFY(!link.linked());
    // Set up after the first setChannelId, so the single signal counted below belongs to the
    // channel's arrival.
    QSignalSpy linked(&link, &ForwardedLink::linkedChanged);
    store.send(storeEvent("channel_create", {{"channel", channel(999, 1, "late")}}));
    QTRY_VERIFY(link.linked());
    QCOMPARE(linked.size(), 1);

    // 302 is a direct conversation, which counts as known just as a server channel does.
    link.setChannelId(302);
    QVERIFY(link.linked());
    link.setChannelId(12345);
    QVERIFY(!link.linked());
}

// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestLookupModels)
#include "tst_lookup_models.moc"
