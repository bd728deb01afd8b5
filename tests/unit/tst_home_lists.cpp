/*
 * Checks that the server, channel, conversation, member and friend lists turn store changes into
 * small, exact row updates. A seeded Store receives events or selections, and the lists apply them
 * in flush() or when the event loop next runs, so rows are read after that. Recorder replays the
 * row signals on its own copy of the keys, while compareWithFresh() sets the patched rows against
 * lists newly built over the same state. The table of cases expects exact signals, the random run
 * needs both checks to hold, and the remaining tests count rebuilds and watch HomeModel's signals.
 */
#include "home_lists.h"
#include "home_model.h"
#include "store_fixture.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QMetaMethod>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace orvell;
using namespace orvell::test;

namespace {

// Every role of every row, to compare a patched list with one built from scratch.
QList<QVariantMap> snapshot(const QAbstractItemModel &model)
{
    QList<QVariantMap> rows;
    // Reading each role the model offers also catches a value that went stale in a row which kept
    // its place and key.
    const QHash<int, QByteArray> roles = model.roleNames();
    for (int row = 0; row < model.rowCount(); ++row) {
        QVariantMap values;
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            values.insert(QString::fromLatin1(it.value()), model.index(row, 0).data(it.key()));
        rows.append(values);
    }
    return rows;
}

QStringList names(const QAbstractItemModel &model)
{
    QStringList list;
    // A reverse lookup from role name to number. A list without a "name" role would give 0 here,
    // which is Qt::DisplayRole, so the texts would come from the wrong role instead of the lookup
    // failing.
    const int role = model.roleNames().key("name");
    for (int row = 0; row < model.rowCount(); ++row)
        list.append(model.index(row, 0).data(role).toString());
    return list;
}

// The row signals a list sends, as text; and a copy of its keys kept up to date from those
// signals alone, which must end equal to the list's own keys (a move that names the wrong
// rows, or an insertion at the wrong place, shows there).
struct Recorder {
    // Held by reference: the model has to outlive the recorder.
    const QAbstractItemModel &model;
    QStringList signalsSeen;
    QList<qint64> shadow;
    QObject context; // ends the connections with the recorder

    // Relies on each list giving its row key under Qt::UserRole + 1. With another number, shadow
    // and keys() would read the same wrong values and could agree without proving anything.
    qint64 keyAt(int row) const { return model.index(row, 0).data(Qt::UserRole + 1).toLongLong(); }

    // Copies the keys already present before connecting, since those rows send no signal of their
    // own. The lambdas capture this, so a recorder has to stay at one address.
    explicit Recorder(QAbstractItemModel &m)
        : model(m)
    {
        for (int row = 0; row < m.rowCount(); ++row)
            shadow.append(keyAt(row));
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, &context,
                         [this](const QModelIndex &, int first, int last) {
                             signalsSeen.append(QStringLiteral("+%1-%2").arg(first).arg(last));
                             // Going upwards puts each key at its final row: for "+1-2", row 1
                             // goes in before row 2. The key is read from the model during the
                             // signal, so the model must already hold the new rows and be at this
                             // step, not at a later one.
                             for (int row = first; row <= last; ++row)
                                 shadow.insert(row, keyAt(row));
                         });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, &context,
                         [this](const QModelIndex &, int first, int last) {
                             signalsSeen.append(QStringLiteral("-%1-%2").arg(first).arg(last));
                             // last is inclusive: "-0-3" removes 3 - 0 + 1 = 4 keys.
                             shadow.remove(first, last - first + 1);
                         });
        QObject::connect(
            &m, &QAbstractItemModel::rowsMoved, &context,
            [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                // Qt gives the destination as the row to insert before, counted before the move,
                // so a move down is one too high. Row 1 moved to row 2 arrives as destination 3
                // and gives 2; row 2 moved to the top arrives as 0 and stays 0.
                const int to = destination > first ? destination - 1 : destination;
                signalsSeen.append(QStringLiteral("move %1->%2").arg(first).arg(to));
                // shadow.move() shifts a single key, so a move of several rows is a failure.
                // QVERIFY then returns from this lambda only; the test function runs on with an
                // unmoved copy.
                QVERIFY(first == last);
                shadow.move(first, to);
            });
        // Changed data is noted but leaves the copy alone, because a row's key must not change
        // under it.
        QObject::connect(&m, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             signalsSeen.append(
                                 QStringLiteral("data %1-%2").arg(from.row()).arg(to.row()));
                         });
        // The copy is not reloaded on a reset, and no case lists "reset", so a list that resets
        // instead of patching fails rowSignals().
        QObject::connect(&m, &QAbstractItemModel::modelReset, &context,
                         [this] { signalsSeen.append(QStringLiteral("reset")); });
    }

    QList<qint64> keys() const
    {
        QList<qint64> list;
        for (int row = 0; row < model.rowCount(); ++row)
            list.append(keyAt(row));
        return list;
    }
};

struct Lists {
    ServerListModel servers;
    ChannelListModel channels;
    ConversationListModel conversations;
    MemberListModel members;
    FriendListModel friends;

    explicit Lists(AppState *state)
    {
        for (KeyedListBase *list : all())
            list->setState(state);
    }
    // The order matters: compareWithFresh() pairs the lists of two objects by position. The
    // pointers lead into this object and are good only as long as it lives.
    QList<KeyedListBase *> all()
    {
        return {&servers, &channels, &conversations, &members, &friends};
    }
    void flush()
    {
        for (KeyedListBase *list : all())
            list->flush();
    }
};

// A list under test: checked by Qt's model tester for as long as it lives.
struct Watched {
    // On the heap, so the lists keep their addresses when a Watched is moved; the testers and
    // recorders point at them. Declared before testers, so that the testers are destroyed first.
    std::unique_ptr<Lists> lists;
    QList<std::shared_ptr<QAbstractItemModelTester>> testers;

    explicit Watched(AppState *state)
        : lists(std::make_unique<Lists>(state))
    {
        // In QtTest mode a broken model rule, such as a row count that does not fit the signals,
        // fails the running test. The shared pointers are there because QList needs copyable
        // elements and a tester is a QObject.
        for (KeyedListBase *list : lists->all())
            testers.append(std::make_shared<QAbstractItemModelTester>(
                list, QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
};

KeyedListBase *pick(Lists &lists, const QString &name)
{
    if (name == "servers")
        return &lists.servers;
    if (name == "channels")
        return &lists.channels;
    if (name == "conversations")
        return &lists.conversations;
    if (name == "members")
        return &lists.members;
    // The fallback for each name not matched above, so a misspelt name in a case would test the
    // friend list.
    return &lists.friends;
}

// Patched rows equal rows built from scratch over the same store.
void compareWithFresh(Lists &patched, AppState *state)
{
    // The fresh lists are not flushed, so setState() alone has to fill them. The patched ones must
    // have been flushed by the caller, or their pending changes show up as differences.
    Lists fresh(state);
    const QList<KeyedListBase *> a = patched.all();
    const QList<KeyedListBase *> b = fresh.all();
    // A failed QCOMPARE returns from this helper only; a caller that goes on afterwards has to ask
    // QTest::currentTestFailed().
    for (int i = 0; i < a.size(); ++i)
        QCOMPARE(snapshot(*a.at(i)), snapshot(*b.at(i)));
}

// One store change and what one list must make of it. rows holds the "name" texts afterwards;
// rowSignals holds Recorder's texts in the order sent, and an empty list means that no signal may
// come.
struct Case {
    const char *name;
    const char *list;
    // Runs before the lists are attached to the state, so its effects are part of the starting
    // rows and are not recorded.
    std::function<void(Store &)> before;
    std::function<void(Store &)> change;
    QStringList rows;
    QStringList rowSignals;
};

const QList<Case> &cases()
{
    const auto none = [](Store &) {};
    // Channel and member cases need a selected server, since those two lists show the rows of the
    // current selection.
    const auto alpha = [](Store &s) { s.state->selectGuild(1); };
    // Row numbers refer to the list as it stands at that signal. When a message moves "Cid, Dan"
    // to the top, "move 2->0" comes first, so the data change that follows names row 0 and not row
    // 2.
    static const QList<Case> list{
        {"server added",
         "servers",
         none,
         [](Store &s) { s.send(guildCreate(3, "Gamma", {}, {})); },
         {"Alpha", "Beta", "Gamma"},
         {"+2-2"}},
        {"server deleted",
         "servers",
         none,
         [](Store &s) {
             // Beta moves up from row 1 to row 0 through the removal alone; no further signal is
             // expected for it.
             s.send(storeEvent("guild_delete", {{"guildId", 1}}));
         },
         {"Beta"},
         {"-0-0"}},
        {"server selected",
         "servers",
         none,
         [](Store &s) { s.state->selectGuild(2); },
         {"Alpha", "Beta"},
         {"data 1-1"}},
        {"server renamed",
         "servers",
         none,
         [](Store &s) {
             s.send(
                 storeEvent("guild_update", {{"guild", QJsonObject{{"id", 1}, {"name", "Alef"}}}}));
         },
         {"Alef", "Beta"},
         {"data 0-0"}},
        {"message makes a server unread",
         "servers",
         none,
         [](Store &s) { s.send(message(500, 102)); },
         {"Alpha", "Beta"},
         {"data 0-0"}},

        {"channel created in a category",
         "channels",
         alpha,
         [](Store &s) {
             // Position 3 in category 10 places the channel after "random" and still before
             // "lounge", which makes it row 3 and not the last row.
             s.send(storeEvent("channel_create", {{"channel", channel(104, 1, "memes", 10, 3)}}));
         },
         {"rules", "general", "random", "memes", "lounge"},
         {"+3-3"}},
        {"channel deleted",
         "channels",
         alpha,
         [](Store &s) {
             s.send(storeEvent("channel_delete", {{"guildId", 1}, {"channelId", 102}}));
         },
         {"rules", "general", "lounge"},
         {"-2-2"}},
        {"channel renamed",
         "channels",
         alpha,
         [](Store &s) {
             s.send(storeEvent("channel_update", {{"channel", channel(102, 1, "chat", 10, 1)}}));
         },
         {"rules", "general", "chat", "lounge"},
         {"data 2-2"}},
        {"layout swaps two channels",
         "channels",
         alpha,
         [](Store &s) {
             // Two channels trade places, yet one move is enough: "general" goes from row 1 to row
             // 2 and "random" slides up by itself.
             s.send(layout(1, {QJsonObject{{"id", 102}, {"categoryId", 10}, {"position", 0}},
                               QJsonObject{{"id", 101}, {"categoryId", 10}, {"position", 1}}}));
         },
         {"rules", "random", "general", "lounge"},
         {"move 1->2"}},
        {"layout moves a channel out of its category",
         "channels",
         alpha,
         [](Store &s) {
             // A null category takes the channel out of category 10. Despite position 5 it lands
             // before "general", because channels without a category come ahead of those in one
             // here.
             s.send(layout(
                 1, {QJsonObject{{"id", 102}, {"categoryId", QJsonValue()}, {"position", 5}}}));
         },
         {"rules", "random", "general", "lounge"},
         {"move 1->2"}},
        {"another server shown",
         "channels",
         alpha,
         [](Store &s) { s.state->selectGuild(2); },
         {"talk"},
         {"-0-3", "+0-0"}},
        {"message in another server",
         "channels",
         alpha,
         [](Store &s) { s.send(message(500, 201)); },
         {"rules", "general", "random", "lounge"},
         {}},

        {"message moves a conversation to the top",
         "conversations",
         none,
         [](Store &s) { s.send(message(2000, 303)); },
         {"Cid, Dan", "Ann, Eve", "Bob"},
         {"move 2->0", "data 0-0"}},
        {"conversation removed",
         "conversations",
         none,
         [](Store &s) {
             // Conversation 302 is "Bob" in row 1; the rows around it stay without a signal.
             s.send(storeEvent("dm_remove", {{"channelId", 302}}));
         },
         {"Ann, Eve", "Cid, Dan"},
         {"-1-1"}},
        {"conversation added between others",
         "conversations",
         none,
         [](Store &s) { s.send(dmUpdate(304, {member(7, "Gus")}, 950)); },
         {"Ann, Eve", "Gus", "Bob", "Cid, Dan"},
         {"+1-1"}},
        {"conversation selected",
         "conversations",
         none,
         [](Store &s) { s.state->selectDM(302); },
         {"Ann, Eve", "Bob", "Cid, Dan"},
         {"data 1-1"}},
        {"participant renamed",
         "conversations",
         none,
         [](Store &s) {
             // User 5 is not a row here but part of a title: the row's name joins the
             // participants' names, so "Ann, Eve" has to become "Ann, Eva".
             s.send(storeEvent("user_update", {{"user", user(5, "Eva")}}));
         },
         {"Ann, Eva", "Bob", "Cid, Dan"},
         {"data 0-0"}},

        {"member joins",
         "members",
         alpha,
         [](Store &s) {
             s.send(storeEvent("member_join", {{"guildId", 1}, {"member", member(7, "Gus")}}));
         },
         {"Ann", "Bob", "Cid", "Gus"},
         {"+3-3"}},
        {"member leaves",
         "members",
         alpha,
         [](Store &s) {
             // User 2 is Bob. The member list is keyed by user, so only row 1 goes and Ann and Cid
             // keep their rows.
             s.send(storeEvent("member_leave", {{"guildId", 1}, {"userId", 2}}));
         },
         {"Ann", "Cid"},
         {"-1-1"}},
        {"shown member comes online",
         "members",
         alpha,
         [](Store &s) { s.send(presence(2, "online")); },
         {"Ann", "Bob", "Cid"},
         {"data 1-1"}},
        {"shown member renamed",
         "members",
         alpha,
         [](Store &s) {
             s.send(storeEvent("user_update", {{"user", user(3, "Cyd")}}));
         },
         {"Ann", "Bob", "Cyd"},
         {"data 2-2"}},
        {"member joins another server",
         "members",
         alpha,
         [](Store &s) {
             // The joined server is not the one shown, so the member list must stay silent even
             // though the event is of a kind it follows.
             s.send(storeEvent("member_join", {{"guildId", 2}, {"member", member(7, "Gus")}}));
         },
         {"Ann", "Bob", "Cid"},
         {}},
        {"from a conversation to a server",
         "members",
         [](Store &s) { s.state->selectDM(301); },
         [](Store &s) { s.state->selectGuild(2); },
         {"Ann", "Dan"},
         {"-1-1", "+1-1"}},

        {"request accepted",
         "friends",
         none,
         [](Store &s) { s.send(friendUpdate(6, "Fay", "friend")); },
         {"Ann", "Fay"},
         {"data 1-1"}},
        {"friend removed",
         "friends",
         none,
         [](Store &s) {
             // The list holds friends and requests together: removing Ann leaves Fay, whose
             // request is still open. An updated entry goes last, which is why an update to Ann
             // moves row 0 to 1 while one to Fay, already last, only changes data.
             s.send(storeEvent("friend_remove", {{"userId", 1}}));
         },
         {"Fay"},
         {"-0-0"}},
        {"request arrives",
         "friends",
         none,
         [](Store &s) { s.send(friendUpdate(7, "Gus", "incoming")); },
         {"Ann", "Fay", "Gus"},
         {"+2-2"}},
        {"friend updated goes last",
         "friends",
         none,
         [](Store &s) { s.send(friendUpdate(1, "Ann", "friend", "idle")); },
         {"Fay", "Ann"},
         {"move 0->1", "data 1-1"}},
    };
    return list;
}

} // namespace

// The home screen's lists follow the store by row signals and do no work for other changes.
class TestHomeLists : public QObject {
    Q_OBJECT

private slots:
    void rowSignals_data()
    {
        // The data table carries just an index; the functions and expected lists stay in cases().
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases().size(); ++i)
            QTest::newRow(cases().at(i).name) << i;
    }

    void rowSignals()
    {
        QFETCH(int, index);
        const Case &c = cases().at(index);
        Store store;
        store.seed();
        c.before(store);
        // Built after before() and ahead of the recorder, so that neither the setup nor the first
        // filling of the rows counts as a signal.
        Watched watched(store.state.get());
        KeyedListBase *list = pick(*watched.lists, QString::fromLatin1(c.list));
        Recorder recorder(*list);

        c.change(store);
        // Applies the pending updates now, without running the event loop.
        watched.lists->flush();

        QCOMPARE(names(*list), c.rows);
        QCOMPARE(recorder.signalsSeen, c.rowSignals);
        // Exact signal texts could still go with wrong row contents; this replay and the fresh
        // lists below cover that.
        QCOMPARE(recorder.shadow, recorder.keys());
        compareWithFresh(*watched.lists, store.state.get());
    }

    // A few hundred random changes: after each, every list equals one built from scratch, and
    // its row signals alone rebuild its keys.
    void randomChangesMatchFreshLists()
    {
        Store store;
        store.seed();
        Watched watched(store.state.get());
        // Declared after watched and so destroyed before it, since each recorder refers to a list
        // in there.
        QList<std::shared_ptr<Recorder>> recorders;
        for (KeyedListBase *list : watched.lists->all())
            recorders.append(std::make_shared<Recorder>(*list));

        // A fixed seed repeats the same run for a given build, so the step number in a failure
        // message leads back to the change that caused it.
        QRandomGenerator random(20240601);
        // Gives 0 to n - 1.
        const auto any = [&random](int n) { return static_cast<qint64>(random.bounded(n)); };
        const QStringList presences{"online", "idle", "dnd", "offline"};
        // Starts above the values below 3000 that dmUpdate() gets in this test, so a message to a
        // known conversation is newer than those.
        qint64 messageId = 5000;
        for (int step = 0; step < 400; ++step) {
            // Servers 1 to 3, though the seed has only 1 and 2. Many steps therefore hit something
            // absent or already there, and the lists have to cope with both.
            const qint64 guild = 1 + any(3);
            const qint64 user = 1 + any(9);
            // Three names per user, such as "U4-0" to "U4-2", so an update sometimes repeats the
            // name the user already has.
            const QString userName = QStringLiteral("U%1-%2").arg(user).arg(any(3));
            switch (random.bounded(16)) {
            case 0:
                // Can name a server that exists already, which then comes again with other
                // contents. Two servers can also share a name, so rows cannot be told apart by it.
                store.send(guildCreate(guild, QStringLiteral("G%1").arg(any(5)),
                                       {channel(guild * 100 + any(5), guild, "c")},
                                       {member(user, userName)}));
                break;
            case 1:
                store.send(storeEvent("guild_delete", {{"guildId", guild}}));
                break;
            case 2:
                store.send(storeEvent(
                    "channel_create",
                    {{"channel", channel(guild * 100 + any(8), guild, "n",
                                         any(2) ? QJsonValue(10) : QJsonValue(),
                                         static_cast<int>(any(6)), any(4) ? "text" : "voice")}}));
                break;
            case 3:
                store.send(storeEvent("channel_delete",
                                      {{"guildId", guild}, {"channelId", guild * 100 + any(8)}}));
                break;
            case 4: {
                // Eight entries draw their positions from 0 to 7 independently, so ties are common
                // and some ids may belong to no channel. Ties must sort the same way in a patched
                // list and in a fresh one.
                QJsonArray moves;
                for (int i = 0; i < 8; ++i)
                    moves.append(QJsonObject{{"id", guild * 100 + i},
                                             {"categoryId", any(2) ? QJsonValue(10) : QJsonValue()},
                                             {"position", static_cast<int>(any(8))}});
                store.send(layout(guild, moves));
                break;
            }
            case 5:
                store.send(storeEvent("member_join",
                                      {{"guildId", guild}, {"member", member(user, userName)}}));
                break;
            case 6:
                store.send(storeEvent("member_leave", {{"guildId", guild}, {"userId", user}}));
                break;
            case 7:
                store.send(presence(user, presences.at(any(4))));
                break;
            case 8:
                store.send(
                    storeEvent("user_update", {{"user", QJsonObject{{"id", user},
                                                                    {"username", "u"},
                                                                    {"displayName", userName},
                                                                    {"avatarColor", 1}}}}));
                break;
            case 9:
                // user can be 9 as well, which puts the same participant into the conversation
                // twice.
                store.send(
                    dmUpdate(300 + any(6), {member(user, userName), member(9, "Ivy")}, any(3000)));
                break;
            case 10:
                store.send(storeEvent("dm_remove", {{"channelId", 300 + any(6)}}));
                break;
            case 11: {
                // The target is a conversation or a server channel, in about equal shares, and may
                // not exist at the time.
                const qint64 target = any(2) ? 300 + any(6) : guild * 100 + any(8);
                store.send(message(++messageId, target));
                break;
            }
            case 12:
                // Two times in three an entry is added or updated, otherwise one is removed,
                // perhaps for a user who has none.
                if (any(3))
                    store.send(friendUpdate(
                        user, userName, QStringList{"friend", "incoming", "outgoing"}.at(any(3)),
                        presences.at(any(4))));
                else
                    store.send(storeEvent("friend_remove", {{"userId", user}}));
                break;
            case 13:
                store.state->selectGuild(guild);
                break;
            case 14:
                if (any(2))
                    store.state->selectHome();
                else
                    store.state->selectDM(300 + any(6));
                break;
            default:
                // Takes the remaining value, 15. Typing should alter no row, so this step checks
                // that nothing is disturbed.
                store.send(typing(guild * 100 + any(8), user));
                break;
            }
            // Sometimes two changes land in one turn.
            if (any(4) == 0)
                continue;
            watched.lists->flush();
            compareWithFresh(*watched.lists, store.state.get());
            // Without this the loop would run on after a mismatch and lose the step at which it
            // first appeared.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after step %1").arg(step)));
            for (const auto &recorder : std::as_const(recorders))
                QCOMPARE(recorder->shadow, recorder->keys());
        }
    }

    // Reports within one loop turn make one update, at the end of the turn.
    void coalescesToOneUpdatePerTurn()
    {
        Store store;
        store.seed();
        // A server whose channels are not known yet: selecting it opens no history, so the
        // loop turn brings nothing but the lists' own work.
        store.send(storeEvent(
            "guild_create",
            {{"guild", QJsonObject{{"id", 9},
                                   {"name", "Quiet"},
                                   {"ownerId", 1},
                                   {"inviteCode", "c"},
                                   {"members", QJsonArray{member(1, "Ann"), member(2, "Bob"),
                                                          member(3, "Cid")}}}}}));
        store.state->selectGuild(9);
        Watched watched(store.state.get());
        MemberListModel &members = watched.lists->members;
        // Taken after the first filling, so the comparisons below count only what the joins cause.
        const int before = members.rebuilds();

        for (qint64 id = 7; id < 10; ++id)
            store.send(storeEvent("member_join", {{"guildId", 9}, {"member", member(id, "M")}}));
        // Three joins were sent, but the rows are still the old ones: the update waits for the
        // event loop.
        QCOMPARE(members.rowCount(), 3);
        QCOMPARE(members.rebuilds(), before);

        // flush() is left out on purpose of the check: the queued update has to run by itself
        // here, bringing 3 + 3 = 6 rows with a single rebuild.
        QCoreApplication::processEvents();
        QCOMPARE(members.rowCount(), 6);
        QCOMPARE(members.rebuilds(), before + 1);
        // Nothing is left for a second pass.
        QCoreApplication::processEvents();
        QCOMPARE(members.rebuilds(), before + 1);
    }

    void unrelatedChangesDoNoWork()
    {
        Store store;
        store.seed();
        store.state->selectGuild(1);
        Watched watched(store.state.get());
        Lists &lists = *watched.lists;
        // The conversation list is not among them: Dan, whose presence changes below, takes part
        // in one of its rows.
        const QList<KeyedListBase *> quiet{&lists.members, &lists.channels, &lists.friends,
                                           &lists.servers};
        QList<std::shared_ptr<Recorder>> recorders;
        QList<int> rebuilds;
        for (KeyedListBase *list : quiet) {
            recorders.append(std::make_shared<Recorder>(*list));
            rebuilds.append(list->rebuilds());
        }

        store.send(typing(101, 2));
        store.send(presence(4, "dnd")); // Dan is in the other server only
        store.send(message(600, 201));  // the other server's channel, already unread
        lists.flush();

        for (const auto &recorder : std::as_const(recorders))
            QCOMPARE(recorder->signalsSeen, QStringList());
        QList<int> after;
        for (KeyedListBase *list : quiet)
            after.append(list->rebuilds());
        // Silence alone is not enough, as a rebuild that finds no difference sends no signal
        // either; equal counts show that no rebuild took place.
        QCOMPARE(after, rebuilds);
    }

    // The screen's own properties stay quiet for typing and presence, and speak for a
    // selection.
    void homeModelAnnouncesOnlyItsChanges()
    {
        Store store;
        store.seed();
        store.state->selectGuild(1);
        HomeModel home;
        // Done before the spies are attached, so signals from the first setup do not count.
        home.setState(store.state.get());
        QList<std::shared_ptr<QSignalSpy>> spies;
        const QMetaObject *meta = home.metaObject();
        // methodOffset() skips inherited methods, so QObject's own signals, such as destroyed(),
        // are not watched. A signal added to HomeModel later is picked up without a change here.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                spies.append(std::make_shared<QSignalSpy>(&home, meta->method(i)));
        }
        // Names each signal sent since the spies were attached. They are not cleared between
        // calls, so the second result would include anything from before the selection; the empty
        // first result rules that out.
        const auto emitted = [&spies] {
            QStringList names;
            for (const auto &spy : std::as_const(spies)) {
                if (!spy->isEmpty())
                    names.append(QString::fromLatin1(spy->signal()));
            }
            return names;
        };

        store.send(typing(101, 2));
        store.send(presence(2, "online"));
        store.send(presence(4, "dnd"));
        QCOMPARE(emitted(), QStringList());

        store.state->selectGuild(2);
        // No event loop runs between the selection and this check, so the signal has to be sent
        // directly and not queued.
        QVERIFY(emitted().contains("selectionChanged()"));
        QCOMPARE(home.selectedGuildName(), QStringLiteral("Beta"));
        QCOMPARE(home.guilds()->rowCount(), 2);
    }
};

// Runs on a QCoreApplication, which provides the event loop that the lists' delayed updates need,
// without a display. The .moc include below is required because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TestHomeLists)
#include "tst_home_lists.moc"
