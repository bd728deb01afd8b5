// The poll card's view over a store: a new copy of the poll and a voter's new name reach the
// option rows as changes of those rows, never as a new list, so the bars animate.
#include "poll_card_model.h"
#include "store_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace orvell;
using namespace orvell::test;

namespace {

QVariantMap option(qint64 id, const QString &text, const QVariantList &userIds)
{
    return {{"id", id}, {"text", text}, {"userIds", userIds}};
}

QVariantMap poll(const QVariantList &options, bool closed = false)
{
    return {{"question", QStringLiteral("Во что играем?")},
            {"multi", false},
            {"closed", closed},
            {"options", options}};
}

QVariant role(const QAbstractItemModel &model, int row, const char *name)
{
    return model.index(row, 0).data(model.roleNames().key(name));
}

// The row signals a model sends, as text.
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
        QObject::connect(m, &QAbstractItemModel::modelReset, &context,
                         [this] { seen << QStringLiteral("reset"); });
        QObject::connect(m, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex &a, const QModelIndex &b) {
                             seen << QStringLiteral("data %1-%2").arg(a.row()).arg(b.row());
                         });
    }
};

struct Fixture {
    Store store;
    PollCardModel card;

    Fixture()
    {
        store.send(guildCreate(1, "Alpha", {channel(100, 1, "general")},
                               {member(2, "Bob"), member(3, "Cid"), member(4, "Dan")}));
        card.setState(store.state.get());
        card.setChannelId(100);
        card.setMessageId(500);
        card.setAuthorId(2);
        card.setPoll(
            poll({option(1, "Шахматы", {2, 3}), option(2, "Го", {}), option(3, "Нарды", {4})}));
    }
};

} // namespace

class TestPollCardModel : public QObject {
    Q_OBJECT

private slots:
    void readsThePoll()
    {
        Fixture f;
        QAbstractItemModel &rows = *f.card.options();
        QCOMPARE(rows.rowCount(), 3);
        QCOMPARE(f.card.question(), QStringLiteral("Во что играем?"));
        QCOMPARE(f.card.statusText(), QStringLiteral("Выберите один вариант"));
        QCOMPARE(f.card.footerText(), QStringLiteral("3 голоса"));
        // Nobody is signed in: nothing is the user's, so results stay hidden.
        QVERIFY(!f.card.voted());
        QVERIFY(!f.card.showResults());
        QVERIFY(!f.card.canClose());
        QCOMPARE(role(rows, 0, "voters").toString(), QStringLiteral("Bob, Cid"));
        QCOMPARE(role(rows, 0, "percent").toInt(), 67);
        QCOMPARE(role(rows, 1, "voters").toString(), QString());
        QCOMPARE(role(rows, 2, "optionId").toLongLong(), 3);
    }

    // A vote elsewhere comes as a new copy of the poll: the rows change in place.
    void newVotesPatchRows()
    {
        Fixture f;
        QAbstractItemModelTester tester(f.card.options(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        RowSignals rowSignals(f.card.options());
        QSignalSpy changed(&f.card, &PollCardModel::changed);
        f.card.setPoll(
            poll({option(1, "Шахматы", {2, 3}), option(2, "Го", {4}), option(3, "Нарды", {})}));
        QCOMPARE(rowSignals.seen, QStringList{QStringLiteral("data 1-2")}); // not the first
        QCOMPARE(role(*f.card.options(), 1, "voters").toString(), QStringLiteral("Dan"));
        // Same count of votes and voters: the card's own texts did not change.
        QCOMPARE(changed.count(), 0);

        rowSignals.seen.clear();
        f.card.setPoll(poll(
            {option(1, "Шахматы", {2, 3}), option(2, "Го", {4}), option(3, "Нарды", {})}, true));
        QCOMPARE(rowSignals.seen, QStringList{QStringLiteral("data 0-0")}); // the winner
        QVERIFY(f.card.closed());
        QVERIFY(f.card.showResults());
        QCOMPARE(f.card.statusText(), QStringLiteral("Опрос завершён"));
        QCOMPARE(changed.count(), 1);
    }

    // A voter's new name reaches only the row they voted for.
    void renamedVoterPatchesTheirRow()
    {
        Fixture f;
        RowSignals rowSignals(f.card.options());
        f.store.send(storeEvent("user_update", {{"user", user(4, "Daniel")}}));
        QCOMPARE(rowSignals.seen, QStringList{QStringLiteral("data 2-2")});
        QCOMPARE(role(*f.card.options(), 2, "voters").toString(), QStringLiteral("Daniel"));

        // Someone who voted for nothing changes nothing.
        rowSignals.seen.clear();
        f.store.send(storeEvent("user_update", {{"user", user(8, "Eve")}}));
        QCOMPARE(rowSignals.seen, QStringList{});
    }

    void optionsAddedAndRemoved()
    {
        Fixture f;
        RowSignals rowSignals(f.card.options());
        f.card.setPoll(poll({option(1, "Шахматы", {2, 3}), option(3, "Нарды", {4})}));
        QCOMPARE(rowSignals.seen, QStringList{QStringLiteral("-1-1")});
        f.card.setPoll({});
        QCOMPARE(f.card.options()->rowCount(), 0);
        QCOMPARE(f.card.question(), QString());
    }

    // No store: the card still reads the poll, and calls fail rather than crash.
    void withoutStore()
    {
        PollCardModel card;
        card.setPoll(poll({option(1, "a", {5}), option(2, "b", {})}));
        QCOMPARE(card.options()->rowCount(), 2);
        QCOMPARE(role(*card.options(), 0, "voters").toString(), QString());
        PendingCall *call = card.vote(1);
        QSignalSpy finished(call, &PendingCall::finished);
        QVERIFY(finished.wait(1000));
        QCOMPARE(finished.first().at(0).toBool(), false);
    }

    // A click on a closed poll sends nothing and succeeds quietly.
    void closedPollIgnoresVotes()
    {
        Fixture f;
        f.card.setPoll(poll({option(1, "a", {}), option(2, "b", {})}, true));
        PendingCall *call = f.card.vote(1);
        QSignalSpy finished(call, &PendingCall::finished);
        QVERIFY(finished.wait(1000));
        QCOMPARE(finished.first().at(0).toBool(), true);
    }
};

QTEST_MAIN(TestPollCardModel)
#include "tst_poll_card_model.moc"
