#include "message_list_model.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace orvell;

namespace {

Message message(qint64 id, const QString &text = {})
{
    Message m;
    m.id = id;
    m.content = text.isEmpty() ? QString::number(id) : text;
    return m;
}

QList<Message> page(qint64 first, qint64 last)
{
    QList<Message> result;
    for (qint64 id = first; id <= last; ++id)
        result << message(id);
    return result;
}

// The rows as the view reads them: id and text.
QStringList shown(const MessageListModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row);
        rows << QStringLiteral("%1:%2")
                    .arg(at.data(MessageListModel::MessageIdRole).toLongLong())
                    .arg(at.data(MessageListModel::ContentRole).toString());
    }
    return rows;
}

QStringList expected(const ChannelMessages &history)
{
    QStringList rows;
    for (const Message &m : history.messages())
        rows << QStringLiteral("%1:%2").arg(m.id).arg(m.content);
    return rows;
}

// Row signals in words, as the view receives them.
struct Signals {
    QStringList log;
    explicit Signals(QAbstractItemModel &model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex &, int a, int b) {
                             log << QStringLiteral("+%1-%2").arg(a).arg(b);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int a, int b) {
                             log << QStringLiteral("-%1-%2").arg(a).arg(b);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &a, const QModelIndex &b) {
                             log << QStringLiteral("~%1-%2").arg(a.row()).arg(b.row());
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { log << "reset"; });
    }
};

} // namespace

class TestMessageListModel : public QObject {
    Q_OBJECT

private slots:
    // (history before, one change) -> the exact row signals after the end of the loop turn.
    void changes_data()
    {
        QTest::addColumn<std::function<void(ChannelMessages &)>>("change");
        QTest::addColumn<QStringList>("log");
        using Change = std::function<void(ChannelMessages &)>;
        // The history holds 11..20 before each change.
        QTest::newRow("append one")
            << Change([](ChannelMessages &h) { h.upsert(message(21)); }) << QStringList{"+10-10"};
        QTest::newRow("older page prepended")
            << Change([](ChannelMessages &h) { h.upsertAll(page(1, 10)); }) << QStringList{"+0-9"};
        QTest::newRow("page overlapping both ends")
            << Change([](ChannelMessages &h) {
                   QList<Message> p = page(9, 12) + page(19, 22);
                   p[2].content = "changed";
                   h.upsertAll(p);
               })
            // A page's copy of a loaded message replaces it, whether or not it differs.
            << QStringList{"+0-1", "+12-13", "~2-3", "~10-11"};
        QTest::newRow("edits in one turn leave as runs") << Change([](ChannelMessages &h) {
            for (qint64 id : {14, 12, 13, 18})
                h.change(id, [](Message &m) { m.content += "!"; });
        }) << QStringList{"~1-3", "~7-7"};
        QTest::newRow("edit then removal: only the removal") << Change([](ChannelMessages &h) {
            h.change(15, [](Message &m) { m.content = "x"; });
            h.remove(15);
        }) << QStringList{"-4-4"};
        QTest::newRow("removal mark changes its row")
            << Change([](ChannelMessages &h) { h.setRemoving(17, true); }) << QStringList{"~6-6"};
        QTest::newRow("mark of a message not loaded changes nothing")
            << Change([](ChannelMessages &h) { h.setFlash(99, 5); }) << QStringList{};
        QTest::newRow("paging state changes no row") << Change([](ChannelMessages &h) {
            h.setLoading(true);
            h.setHasMore(false);
        }) << QStringList{};
        QTest::newRow("removing a run") << Change([](ChannelMessages &h) {
            h.removeWhere([](const Message &m) { return m.id % 2 == 0 && m.id < 16; });
        }) << QStringList{"-3-3", "-1-1"};
        QTest::newRow("reset") << Change([](ChannelMessages &h) { h.reset(page(5, 6)); })
                               << QStringList{"reset"};
    }
    void changes()
    {
        QFETCH(std::function<void(ChannelMessages &)>, change);
        QFETCH(QStringList, log);
        auto history = std::make_shared<ChannelMessages>();
        history->reset(page(11, 20));
        MessageListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setHistory(history);
        Signals seen(model);
        change(*history);
        QTRY_COMPARE(shown(model), expected(*history));
        QCoreApplication::processEvents(); // the changes in place leave at the end of the turn
        QCOMPARE(seen.log, log);
        QCOMPARE(model.count(), history->size());
    }

    // The work of the two everyday cases does not grow with the history.
    void appendAndPrependCostTheirOwnRows()
    {
        auto history = std::make_shared<ChannelMessages>();
        history->reset(page(10'001, 12'000));
        MessageListModel model;
        model.setHistory(history);
        const auto before = model.work();
        history->upsert(message(12'001));
        QCOMPARE(model.work().inserted - before.inserted, 1);
        history->upsertAll(page(9'951, 10'000));
        QCOMPARE(model.work().inserted - before.inserted, 51);
        model.flush();
        QCOMPARE(model.work().changed, before.changed);
        QCOMPARE(model.work().resets, before.resets);
        QCOMPARE(shown(model), expected(*history));
    }

    void switchingHistoriesFollowsOnlyTheNewOne()
    {
        auto first = std::make_shared<ChannelMessages>();
        auto second = std::make_shared<ChannelMessages>();
        first->reset(page(1, 3));
        second->reset(page(7, 8));
        MessageListModel model;
        model.setHistory(first);
        model.setHistory(second);
        first->upsert(message(4));
        QCOMPARE(shown(model), expected(*second));
        model.setHistory(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }

    // Rows kept from the reports alone equal rows built from scratch, after any sequence.
    void randomChangesKeepRowsInStep()
    {
        QRandomGenerator random(7);
        auto history = std::make_shared<ChannelMessages>();
        history->reset(page(100, 140));
        MessageListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setHistory(history);
        const auto pick = [&] { return qint64(random.bounded(60, 200)); };
        for (int step = 0; step < 400; ++step) {
            switch (random.bounded(7)) {
            case 0:
                history->upsert(message(pick()));
                break;
            case 1: {
                const qint64 from = pick();
                QList<Message> p = page(from, from + random.bounded(1, 12));
                for (Message &m : p)
                    m.content = QString::number(step);
                history->upsertAll(p);
                break;
            }
            case 2:
                history->remove(pick());
                break;
            case 3:
                history->change(pick(), [&](Message &m) { m.content = QString::number(step); });
                break;
            case 4: {
                const qint64 mod = random.bounded(2, 6);
                history->removeWhere([&](const Message &m) { return m.id % mod == 0; });
                break;
            }
            case 5:
                history->setRemoving(pick(), random.bounded(2) == 0);
                break;
            default:
                if (random.bounded(20) == 0)
                    history->reset(page(pick(), pick() + 5));
                break;
            }
            if (random.bounded(3) == 0)
                QCoreApplication::processEvents();
            QCOMPARE(model.count(), history->size());
        }
        model.flush();
        QCOMPARE(shown(model), expected(*history));
    }
};

QTEST_GUILESS_MAIN(TestMessageListModel)
#include "tst_message_list_model.moc"
