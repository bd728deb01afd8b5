// The member list over a store: a presence change moves and patches rows instead of resetting
// the list, and the result is what a list built from scratch shows.
#include "row_signals.h"
#include "server_members_model.h"
#include "store_fixture.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace orvell;
using namespace orvell::test;

namespace {

// Finds the role by its name, "text", in roleNames() instead of by an enum value, so renaming the
// role breaks these tests as it would break a view that uses the name.
QStringList texts(const QAbstractItemModel &model)
{
    QStringList list;
    const int role = model.roleNames().key("text");
    for (int row = 0; row < model.rowCount(); ++row)
        list.append(model.index(row, 0).data(role).toString());
    return list;
}

// Takes all the roles of all the rows, keyed by role name. Comparing two snapshots therefore
// catches a patched row whose text is right but whose other data went stale.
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

} // namespace

class MemberListModelTest : public QObject {
    Q_OBJECT

private slots:
    void presenceChangesPatchRows_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<QString>("presence");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("onlyData"); // the member keeps their place

        // Server 1: Ann (online, owner), Bob (offline), Cid (online).
        QTest::newRow("offline member comes online")
            << qint64(2) << "online" << QStringList{"В СЕТИ — 3", "Ann", "Bob", "Cid"} << false;
        // Cid changes group, so both captions change their counts as well: online falls from 2 to
        // 1 and offline ("НЕ В СЕТИ") rises from 1 to 2.
        QTest::newRow("online member goes offline")
            << qint64(3) << "offline"
            << QStringList{"В СЕТИ — 1", "Ann", "НЕ В СЕТИ — 2", "Bob", "Cid"} << false;
        // Do not disturb still counts as online, so Cid keeps the place and neither caption
        // changes.
        QTest::newRow("online to do not disturb")
            << qint64(3) << "dnd" << QStringList{"В СЕТИ — 2", "Ann", "Cid", "НЕ В СЕТИ — 1", "Bob"}
            << true;
    }

    void presenceChangesPatchRows()
    {
        QFETCH(qint64, userId);
        QFETCH(QString, presence);
        QFETCH(QStringList, rows);
        QFETCH(bool, onlyData);

        Store store;
        store.seed();
        store.state->selectGuild(1);
        ServerMembersModel model;
        // Attached before the model gets its state, so the first fill is checked for consistent
        // signals too.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setAppState(store.state.get());
        QCOMPARE(model.guildId(), qint64(1));
        QCOMPARE(texts(model), (QStringList{"В СЕТИ — 2", "Ann", "Cid", "НЕ В СЕТИ — 1", "Bob"}));
        // The count is taken after the first fill, which may itself rebuild; from here on it must
        // stand still.
        const int rebuilds = model.rebuilds();

        test::RowSignals recorder(model);
        store.send(test::presence(userId, presence));
        // No event loop runs in this test, so flush() is called before the rows and signals are
        // compared.
        model.flush();

        QCOMPARE(texts(model), rows);
        QVERIFY(!recorder.seen.isEmpty());
        QVERIFY(!recorder.seen.contains(QStringLiteral("reset")));
        QCOMPARE(model.rebuilds(), rebuilds);
        // Row 0 is the online caption, row 1 Ann and row 2 Cid, so one data signal for row 2 is
        // all that may be sent.
        if (onlyData)
            QCOMPARE(recorder.seen, QStringList{QStringLiteral("data 2-2")});

        // A second model filled from the same state is the reference for what the patched one must
        // show in each role.
        ServerMembersModel fresh;
        fresh.setAppState(store.state.get());
        QCOMPARE(snapshot(model), snapshot(fresh));
    }

    // Someone outside the shown server changes nothing here.
    void otherServersAreIgnored()
    {
        Store store;
        store.seed();
        store.state->selectGuild(1);
        ServerMembersModel model;
        model.setAppState(store.state.get());
        test::RowSignals recorder(model);
        store.send(test::presence(4, "dnd")); // Dan is in server 2 only
        model.flush();
        QCOMPARE(recorder.seen, QStringList());
    }

    void selectionFollowsTheServer()
    {
        Store store;
        store.seed();
        store.state->selectGuild(1);
        ServerMembersModel model;
        model.setAppState(store.state.get());
        store.state->selectGuild(2);
        model.flush();
        QCOMPARE(model.guildId(), qint64(2));
        // Nobody in server 2 is offline, so there is no offline caption: a group without members
        // has no row.
        QCOMPARE(texts(model), (QStringList{"В СЕТИ — 2", "Ann", "Dan"}));
        store.state->selectHome();
        model.flush();
        QCOMPARE(model.guildId(), qint64(0));
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(MemberListModelTest)
#include "tst_member_list_model.moc"
