// The home side's lists follow the store by row signals: a change patches the rows it touches,
// never resets them, and ends where a list built from scratch would.
#include "row_signals.h"
#include "social_lists.h"
#include "store_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

using namespace orvell;
using namespace orvell::test;

namespace {

// Reads each role of each row through data(), as a view would, and keys the values by role name.
// Two lists can then be compared whole, whatever roles their class has.
QList<QVariantMap> snapshot(const QAbstractItemModel &model)
{
    QList<QVariantMap> rows;
    const QHash<int, QByteArray> roles = model.roleNames();
    for (int row = 0; row < model.rowCount(); ++row) {
        QVariantMap values;
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            values.insert(QString::fromLatin1(it.value()), model.index(row, 0).data(it.key()));
        rows.append(values);
    }
    return rows;
}

// A list of one kind over the store, set up as the views use it.
std::unique_ptr<KeyedListBase> make(const QString &kind, AppState *state)
{
    // A kind not matched by these tests, "members" among them, falls through to the member list of
    // group 303.
    if (kind == "dms") {
        auto list = std::make_unique<DMListModel>();
        list->setAppState(state);
        return list;
    }
    if (kind.startsWith("friends")) {
        auto list = std::make_unique<FriendsListModel>();
        // The last character is the tab number: "friends2" gives setTab(2). The tab is set before
        // the store is attached, so the first fill is already the right one.
        list->setTab(kind.back().digitValue());
        list->setAppState(state);
        return list;
    }
    if (kind == "contacts") {
        auto list = std::make_unique<ContactListModel>();
        list->setAppState(state);
        return list;
    }
    auto list = std::make_unique<GroupMemberListModel>();
    list->setConversationId(303);
    list->setAppState(state);
    return list;
}

} // namespace

class TestSocialLists : public QObject {
    Q_OBJECT

private slots:
    void patches_data();
    void patches();
    void tilesShowTheConversation();
    void friendsSummary();
    void contactsFilterAndChoose();
    void addMemberLeavesOutMembers();
    void headerFollowsTheConversation();
};

using Change = std::function<void(Store &)>;
// addColumn and QFETCH carry values by their meta type, so the function type needs one before it
// can be a table column.
Q_DECLARE_METATYPE(Change)

// Lists: "dms", "friends<tab>", "contacts", "members" (of group 303). The seeded store has the
// conversations 301 (Eve), 302 (Bob), 303 (group Cid, Dan), friend Ann and a request from Fay.
void TestSocialLists::patches_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<Change>("change");
    // The exact signals in order, as RowSignals writes them: "data first-last", "+first-last" for
    // inserted, "-first-last" for removed and "move from->to".
    QTest::addColumn<QStringList>("rowSignals");

    // Tiles start as 301, 302, 303 in rows 0, 1, 2, so Bob, the other person in 302, is row 1.
    QTest::newRow("dms: presence of the other person")
        << "dms" << Change([](Store &s) { s.send(presence(2, "online")); })
        << QStringList{"data 1-1"};
    // Group 303 moves from row 2 to the top first, and its new contents are then reported at the
    // row it has reached, hence "data 0-0" and not 2-2.
    QTest::newRow("dms: a message moves the tile up")
        << "dms" << Change([](Store &s) { s.send(message(2000, 303, 3)); })
        << QStringList{"move 2->0", "data 0-0"};
    QTest::newRow("dms: selecting one")
        << "dms" << Change([](Store &s) { s.state->selectDM(302); }) << QStringList{"data 1-1"};
    // 950 places conversation 304 between 301 and 302, so it is inserted in the middle instead of
    // being appended.
    QTest::newRow("dms: a new conversation")
        << "dms" << Change([](Store &s) { s.send(dmUpdate(304, {member(7, "Gus")}, 950)); })
        << QStringList{"+1-1"};
    // The request still counts towards pendingRequests(), which is not a row and so leaves no
    // trace in this record.
    QTest::newRow("dms: a friend request is not a tile")
        << "dms" << Change([](Store &s) { s.send(friendUpdate(7, "Gus", "incoming")); })
        << QStringList{};
    // Ann holds row 0, and Fay, until now a request, comes in after her.
    QTest::newRow("all friends: a request accepted")
        << "friends1" << Change([](Store &s) { s.send(friendUpdate(6, "Fay", "friend")); })
        << QStringList{"+1-1"};
    // This tab depends on presence, so going offline removes Ann's row, while on tab 1 a presence
    // change just patches it.
    QTest::newRow("online friends: going offline")
        << "friends0" << Change([](Store &s) { s.send(presence(1, "offline")); })
        << QStringList{"-0-0"};
    QTest::newRow("all friends: going idle")
        << "friends1" << Change([](Store &s) { s.send(presence(1, "idle")); })
        << QStringList{"data 0-0"};
    // The same event that inserts Fay on tab 1 removes her here, where she was the one request.
    QTest::newRow("pending: accepted leaves")
        << "friends2" << Change([](Store &s) { s.send(friendUpdate(6, "Fay", "friend")); })
        << QStringList{"-0-0"};
    QTest::newRow("contacts: presence")
        << "contacts" << Change([](Store &s) { s.send(presence(3, "dnd")); })
        << QStringList{"data 2-2"};
    QTest::newRow("members: presence")
        << "members" << Change([](Store &s) { s.send(presence(4, "offline")); })
        << QStringList{"data 1-1"};
    // The message reorders the conversation tiles but concerns nobody's membership of 303, so not
    // even a data signal may appear.
    QTest::newRow("members: another conversation's message")
        << "members" << Change([](Store &s) { s.send(message(2000, 301, 5)); }) << QStringList{};
}

void TestSocialLists::patches()
{
    QFETCH(QString, list);
    QFETCH(Change, change);
    QFETCH(QStringList, rowSignals);

    // Declared before the lists, so it is destroyed after them; they are given a pointer to its
    // state.
    Store store;
    store.seed();
    const std::unique_ptr<KeyedListBase> model = make(list, store.state.get());
    // Checks the model's contract at each signal, for instance that an announced insertion really
    // changes the row count, and reports a breach as a test failure.
    QAbstractItemModelTester tester(model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Attached once the list is filled, so the first fill is not recorded.
    test::RowSignals recorder(*model);
    change(store);
    // No event loop runs between the change and the check, so postponed updates have to be carried
    // out here.
    model->flush();
    // Compares the whole sequence: an extra, missing, reordered or wider signal fails, and so does
    // a reset.
    QCOMPARE(recorder.seen, rowSignals);

    // Built after the change, from the same store. Right signals with a stale value behind them
    // would pass the check above but fail this one.
    const std::unique_ptr<KeyedListBase> fresh = make(list, store.state.get());
    QCOMPARE(snapshot(*model), snapshot(*fresh));
}

void TestSocialLists::tilesShowTheConversation()
{
    Store store;
    store.seed();
    DMListModel tiles;
    tiles.setAppState(store.state.get());
    QCOMPARE(column(tiles, "title"),
             (QStringList{"Ann, Eve", "Bob", "Cid, Dan"})); // no user signed in here
    // A group's subtitle is its member count, here 2. The other tiles have room for a custom
    // status and stay empty without one.
    QCOMPARE(column(tiles, "subtitle"), (QStringList{"", "", "2 участников"}));
    QCOMPARE(column(tiles, "group"), (QStringList{"false", "false", "true"}));
    QCOMPARE(tiles.pendingRequests(), 1);

    // The open conversation does not look unread, whatever its count.
    store.send(message(2000, 302, 2));
    // Opening 303 keeps 302 closed, so the first half sees 302 as unread.
    store.state->selectDM(303);
    tiles.flush();
    const int unread = tiles.roleNames().key("unread");
    const int unreadCount = tiles.roleNames().key("unreadCount");
    // The message may have moved the tile, so its row is looked up by conversation id after each
    // flush.
    const int at = tiles.rowOf(302);
    QVERIFY(tiles.index(at).data(unreadCount).toInt() >= 1);
    QVERIFY(tiles.index(at).data(unread).toBool());
    store.state->selectDM(302);
    tiles.flush();
    QVERIFY(!tiles.index(tiles.rowOf(302)).data(unread).toBool());

    // The friends entry's badge follows requests to the user, not the user's own.
    QSignalSpy pending(&tiles, &DMListModel::pendingRequestsChanged);
    // An outgoing request changes the store but not the incoming count, so the signal must stay
    // silent.
    store.send(friendUpdate(7, "Gus", "outgoing"));
    tiles.flush();
    QCOMPARE(pending.count(), 0);
    store.send(friendUpdate(8, "Hal", "incoming"));
    tiles.flush();
    // Fay from the seed plus Hal; Gus, whom the user asked, is not counted.
    QCOMPARE(tiles.pendingRequests(), 2);
}

void TestSocialLists::friendsSummary()
{
    Store store;
    store.seed();
    store.send(friendUpdate(7, "Gus", "outgoing"));
    FriendsListModel pending;
    pending.setTab(2);
    pending.setAppState(store.state.get());
    QCOMPARE(column(pending, "login"), (QStringList{"fay", "gus"}));
    // The caption counts both rows, while incoming() counts just Fay's request.
    QCOMPARE(pending.caption(), QStringLiteral("ОЖИДАНИЕ — 2"));
    QCOMPARE(pending.incoming(), 1);
    // Requests show no presence, so the role is blank for either direction.
    QCOMPARE(column(pending, "presence"), (QStringList{"", ""}));
    QCOMPARE(column(pending, "subtitle"),
             (QStringList{"Входящая заявка в друзья", "Исходящая заявка в друзья"}));

    // Switching tabs patches the same list.
    test::RowSignals recorder(pending);
    // No flush follows: the rows must already be those of the new tab when setTab returns.
    pending.setTab(1);
    QCOMPARE(column(pending, "login"), (QStringList{"ann"}));
    QVERIFY(!recorder.seen.contains("reset"));
    QCOMPARE(pending.caption(), QStringLiteral("ВСЕ ДРУЗЬЯ — 1"));
    // The text depends on the tab alone; it is available even though Ann is listed.
    QCOMPARE(pending.emptyTitle(), QStringLiteral("У вас пока нет друзей"));
}

void TestSocialLists::contactsFilterAndChoose()
{
    Store store;
    store.seed();
    ContactListModel contacts;
    contacts.setAppState(store.state.get());
    QCOMPARE(column(contacts, "login"), (QStringList{"ann", "bob", "cid", "dan"}));

    // The query is trimmed and compared without regard to case, so "  BO " finds "bob".
    contacts.setQuery(QStringLiteral("  BO "));
    QCOMPARE(column(contacts, "login"), (QStringList{"bob"}));
    contacts.setQuery(QString());

    // toggle takes a user id, not a row: 2 is Bob and 4 is Dan, in rows 1 and 3.
    QVERIFY(contacts.toggle(2));
    QVERIFY(contacts.toggle(4));
    QCOMPARE(column(contacts, "chosen"), (QStringList{"false", "true", "false", "true"}));
    QCOMPARE(contacts.chosen(), (QVariantList{qint64(2), qint64(4)}));
    // A filtered-out choice stays chosen.
    contacts.setQuery(QStringLiteral("ann"));
    QCOMPARE(contacts.chosenCount(), 2);
    // Bob is hidden by the query "ann" at this point, yet his id can still be unticked.
    QVERIFY(contacts.toggle(2));
    QCOMPARE(contacts.chosen(), (QVariantList{qint64(4)}));
}

void TestSocialLists::addMemberLeavesOutMembers()
{
    Store store;
    store.seed();
    ContactListModel candidates;
    candidates.setConversationId(303);
    candidates.setAppState(store.state.get());
    // With a conversation set, its members are left out of the contacts: Cid and Dan are in 303,
    // which leaves Ann and Bob.
    QCOMPARE(column(candidates, "login"), (QStringList{"ann", "bob"}));
    // The update carries the complete member list, with Bob added to the two already there.
    store.send(dmUpdate(303, {member(3, "Cid"), member(4, "Dan"), member(2, "Bob")}, 800, "group"));
    candidates.flush();
    QCOMPARE(column(candidates, "login"), (QStringList{"ann"}));
}

void TestSocialLists::headerFollowsTheConversation()
{
    Store store;
    store.seed();
    ConversationView view;
    view.setState(store.state.get());
    view.setConversationId(302);
    QVERIFY(view.exists());
    QCOMPARE(view.title(), QStringLiteral("Bob"));
    QCOMPARE(view.userId(), 2);
    QCOMPARE(view.presence(), QStringLiteral("offline"));
    // Created after the setup, so it counts just what the presence events below cause.
    QSignalSpy changed(&view, &ConversationView::changed);
    store.send(presence(2, "online"));
    // The view reports during send, with no flush, and once for one event.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(view.presence(), QStringLiteral("online"));
    // Someone else's change says nothing.
    store.send(presence(5, "idle"));
    QCOMPARE(changed.count(), 1);
    view.setConversationId(999);
    QVERIFY(!view.exists());
}

// The lists need an application object but no windows, so a GUI application is not created.
QTEST_GUILESS_MAIN(TestSocialLists)
#include "tst_social_lists.moc"
