/*
 * Checks how a message list model turns a channel's history into rows and keeps them in step as
 * the history changes. The static buildRows gives the reference, oldest first; the view reads the
 * model with the newest at row 0, so helpers reverse one of the two before comparing. Insertions
 * and removals show in the model at once, while changes to rows in place are gathered until
 * flush() or the end of the event loop turn. Tests therefore process events or flush before they
 * look at the signals or counts for such changes.
 */
#include "message_list_model.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace orvell;

namespace {

// kNoon is built from this zone. Globals in one file are initialised from top to bottom, so the
// zone has to come first.
const QTimeZone kMoscow("Europe/Moscow");
// 2026-03-07 12:00 in Moscow.
const QDateTime kNoon = QDateTime(QDate(2026, 3, 7), QTime(12, 0), kMoscow);

// Message `id` by `author`, `seconds` after noon; ids and times both ascend in a history.
Message message(qint64 id, const QString &text = {}, qint64 author = 1, qint64 seconds = -1)
{
    Message m;
    m.id = id;
    // Without a text the id serves as content, so a row that shows the wrong message is noticed.
    m.content = text.isEmpty() ? QString::number(id) : text;
    m.author.id = author;
    m.author.displayName = QStringLiteral("U%1").arg(author);
    // With no seconds given, message 11 is sent 11 minutes after noon and neighbours are 60 s
    // apart, close enough to group. The time is stored in UTC, so the local day depends on the
    // zone that the rows are built with.
    m.createdAt = kNoon.addSecs(seconds >= 0 ? seconds : id * 60).toUTC();
    return m;
}

// Both ends are included: page(11, 20) gives ten messages.
QList<Message> page(qint64 first, qint64 last)
{
    QList<Message> result;
    for (qint64 id = first; id <= last; ++id)
        result << message(id);
    return result;
}

// Rows in words, oldest first: "D" a day, "N" the divider, "12" a message, "12g" grouped.
QString words(const QList<MessageListModel::Row> &rows)
{
    QStringList out;
    for (const auto &row : rows) {
        switch (row.kind) {
        case MessageListModel::RowKind::day:
            out << QStringLiteral("D");
            break;
        case MessageListModel::RowKind::divider:
            out << QStringLiteral("N");
            break;
        case MessageListModel::RowKind::message:
            // For a message row the anchor is the message id. The g is what tells a grouped row
            // from one that starts a group.
            out << QString::number(row.anchor) + (row.grouped ? "g" : "");
            break;
        }
    }
    return out.join(u' ');
}

// The rows as the view reads them, newest first: key and, for messages, the text.
QStringList shown(const MessageListModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row);
        // Day and divider rows are expected to have no content, so they come out as their key and
        // a colon; expected() writes them the same way.
        rows << at.data(MessageListModel::KeyRole).toString() + u':' +
                    at.data(MessageListModel::ContentRole).toString() +
                    (at.data(MessageListModel::GroupedRole).toBool() ? "g" : "");
    }
    return rows;
}

QStringList expected(const ChannelMessages &history)
{
    // Built with the system zone, which the models compared with this must also use; those tests
    // leave the model's zone unset.
    const auto rows = MessageListModel::buildRows(history.messages(), history.newAfterId(),
                                                  QTimeZone::systemTimeZone());
    QStringList out;
    // buildRows starts with the oldest row, the model's row 0 is the newest, hence the walk from
    // the end.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const Message *m =
            it->kind == MessageListModel::RowKind::message ? history.byId(it->anchor) : nullptr;
        out << it->key() + u':' + (m ? m->content : QString()) + (it->grouped ? "g" : "");
    }
    return out;
}

// Row signals in words, as the view receives them, and the keys of the rows kept from those
// signals alone: they must end equal to the model's own.
struct Signals {
    QStringList log;
    QStringList keys;
    // The lambdas capture this, so the object must stay where it was created and the model must
    // not change its rows once it is gone. Create it after setHistory(), or the first fill lands
    // in the log as well.
    explicit Signals(QAbstractItemModel &model)
    {
        for (int row = 0; row < model.rowCount(); ++row)
            keys << model.index(row, 0).data(MessageListModel::KeyRole).toString();
        QObject::connect(
            &model, &QAbstractItemModel::rowsInserted,
            [this, &model](const QModelIndex &, int a, int b) {
                log << QStringLiteral("+%1-%2").arg(a).arg(b);
                for (int row = a; row <= b; ++row)
                    keys.insert(row,
                                model.index(row, 0).data(MessageListModel::KeyRole).toString());
            });
        // Both ends of the range are included, so rows 5 to 5 are one key and the count is b - a +
        // 1.
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int a, int b) {
                             log << QStringLiteral("-%1-%2").arg(a).arg(b);
                             keys.remove(a, b - a + 1);
                         });
        // Keys are left alone on purpose of the check: a row that changed its key in place,
        // without a removal and an insertion, would make this copy differ from the model.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &a, const QModelIndex &b) {
                             log << QStringLiteral("~%1-%2").arg(a.row()).arg(b.row());
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this, &model] {
            log << "reset";
            keys.clear();
            for (int row = 0; row < model.rowCount(); ++row)
                keys << model.index(row, 0).data(MessageListModel::KeyRole).toString();
        });
    }
};

} // namespace

class TestMessageListModel : public QObject {
    Q_OBJECT

private slots:
    // The rows of a history by the rules: day rows at local midnights, the divider before the
    // first new message, grouping of one author's messages less than 7 minutes apart.
    void rules_data()
    {
        QTest::addColumn<QList<Message>>("messages");
        QTest::addColumn<qint64>("newAfterId"); // -1: none
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("rows");
        const auto m = [](qint64 id, qint64 author, qint64 seconds) {
            return message(id, {}, author, seconds);
        };
        // An empty preview is enough, since having replyTo set is what makes a message a reply.
        Message reply = m(3, 1, 60);
        reply.replyTo = ReplyPreview{};
        // The limit is 7 minutes, 420 s, and is not part of the range: 419 groups and 420 starts a
        // new group.
        QTest::newRow("419 s apart: grouped")
            << QList<Message>{m(1, 1, 0), m(2, 1, 419)} << qint64(-1) << "Europe/Moscow"
            << "D 1 2g";
        QTest::newRow("420 s apart: not grouped")
            << QList<Message>{m(1, 1, 0), m(2, 1, 420)} << qint64(-1) << "Europe/Moscow"
            << "D 1 2";
        QTest::newRow("another author")
            << QList<Message>{m(1, 1, 0), m(2, 2, 10)} << qint64(-1) << "Europe/Moscow"
            << "D 1 2";
        // The reply comes 30 s after message 2 by the same author, so only its being a reply keeps
        // it out of the group.
        QTest::newRow("a reply is never grouped")
            << QList<Message>{m(1, 1, 0), m(2, 1, 30), reply} << qint64(-1) << "Europe/Moscow"
            << "D 1 2g 3";
        // Noon + 11 h 59 min 30 s is 23:59:30 in Moscow; a minute later is the next day there,
        // and still the same evening in Berlin.
        QTest::newRow("a minute apart across local midnight")
            << QList<Message>{m(1, 1, 43'170), m(2, 1, 43'230)} << qint64(-1) << "Europe/Moscow"
            << "D 1 D 2";
        // Moscow's 23:59:30 is 21:59:30 in Berlin, so no midnight falls between the two messages
        // and the second is grouped.
        QTest::newRow("the same instants elsewhere: one day")
            << QList<Message>{m(1, 1, 43'170), m(2, 1, 43'230)} << qint64(-1) << "Europe/Berlin"
            << "D 1 2g";
        // Mark 0 lies below all the ids, so the first message is already new. The day row still
        // comes before the divider.
        QTest::newRow("divider before all three")
            << QList<Message>{m(1, 1, 0), m(2, 1, 10), m(3, 1, 20)} << qint64(0) << "Europe/Moscow"
            << "D N 1 2g 3g";
        // Message 2 is only 10 s after 1 but follows the divider, so it starts a group, and 3
        // joins it.
        QTest::newRow("divider in the middle breaks the group")
            << QList<Message>{m(1, 1, 0), m(2, 1, 10), m(3, 1, 20)} << qint64(1) << "Europe/Moscow"
            << "D 1 N 2 3g";
        QTest::newRow("mark at the newest: no divider")
            << QList<Message>{m(1, 1, 0), m(2, 1, 10)} << qint64(2) << "Europe/Moscow"
            << "D 1 2g";
        // Day row first, divider second, when both stand before the same message.
        QTest::newRow("day row and divider before one message")
            << QList<Message>{m(1, 1, 43'170), m(2, 1, 43'230)} << qint64(1) << "Europe/Moscow"
            << "D 1 D N 2";
        QTest::newRow("empty") << QList<Message>{} << qint64(5) << "Europe/Moscow"
                               << "";
    }
    void rules()
    {
        QFETCH(QList<Message>, messages);
        QFETCH(qint64, newAfterId);
        QFETCH(QString, zone);
        QFETCH(QString, rows);
        // The table uses -1 for no mark because 0 is a real one, with all three messages new.
        const auto mark = newAfterId >= 0 ? std::optional<qint64>(newAfterId) : std::nullopt;
        QCOMPARE(words(MessageListModel::buildRows(messages, mark, QTimeZone(zone.toLatin1()))),
                 rows);

        // The model shows the same, newest first, and finds messages and the divider.
        auto history = std::make_shared<ChannelMessages>();
        // The history is complete, and the zone set, before the model gets it, so this covers the
        // first fill; patching is tested further down.
        history->reset(messages);
        history->setNewAfterId(mark);
        MessageListModel model;
        model.setTimeZone(QTimeZone(zone.toLatin1()));
        model.setHistory(history);
        // rows() lists the oldest first like buildRows, while the index rows used below count from
        // the newest.
        QCOMPARE(words(model.rows()), rows);
        for (const Message &message : messages) {
            const int row = model.rowOfMessage(message.id);
            QCOMPARE(model.index(row).data(MessageListModel::MessageIdRole).toLongLong(),
                     message.id);
            QCOMPARE(model.index(row).data(MessageListModel::KindRole).toString(), "message");
        }
        const int divider = model.dividerRow();
        // Only the divider is written with a capital N in the expected string, so finding one
        // there says whether a divider row must exist.
        QCOMPARE(divider >= 0, rows.contains(u'N'));
        if (divider >= 0)
            QCOMPARE(model.index(divider).data(MessageListModel::KeyRole).toString(), "new");
    }

    // (history before, one change) -> the exact row signals (row 0 the newest) after the end
    // of the loop turn. The history holds 11..20 by one author a minute apart: a day row and
    // ten messages, all but the first grouped.
    void changes_data()
    {
        // Before the change, message id sits at row 20 - id: 20 at row 0, 11 at row 9, and the day
        // row at 10. Later signals in a log use the numbering left by the earlier ones, so after
        // ten rows go in at 10 the day row is 20.
        QTest::addColumn<std::function<void(ChannelMessages &)>>("change");
        QTest::addColumn<QStringList>("log");
        using Change = std::function<void(ChannelMessages &)>;
        QTest::newRow("append one")
            << Change([](ChannelMessages &h) { h.upsert(message(21)); }) << QStringList{"+0-0"};
        QTest::newRow("append another author's")
            << Change([](ChannelMessages &h) { h.upsert(message(21, {}, 2)); })
            << QStringList{"+0-0"};
        // The day row moves to the new first message; the old first is grouped now.
        QTest::newRow("older page prepended")
            << Change([](ChannelMessages &h) { h.upsertAll(page(1, 10)); })
            << QStringList{"+10-19", "~20-20", "~9-9"};
        // The edited ids 14, 12, 13 and 18 are rows 6, 8, 7 and 2. Sorted and joined they leave as
        // two signals, 2-2 and 6-8, whatever the order of the edits.
        QTest::newRow("edits in one turn leave as runs") << Change([](ChannelMessages &h) {
            for (qint64 id : {14, 12, 13, 18})
                h.change(id, [](Message &m) { m.content += "!"; });
        }) << QStringList{"~2-2", "~6-8"};
        // The edit waits for the end of the turn, and the removal drops it with its row. Message
        // 16 now follows 14 by two minutes and stays grouped, so no other row changes.
        QTest::newRow("edit then removal: only the removal") << Change([](ChannelMessages &h) {
            h.change(15, [](Message &m) { m.content = "x"; });
            h.remove(15);
        }) << QStringList{"-5-5"};
        QTest::newRow("removing the newest")
            << Change([](ChannelMessages &h) { h.remove(20); }) << QStringList{"-0-0"};
        // The day row stays (its key is the day) and now stands for 12, which is no longer
        // grouped.
        QTest::newRow("removing the first of the day")
            << Change([](ChannelMessages &h) { h.remove(11); })
            << QStringList{"-9-9", "~9-9", "~8-8"};
        // The divider goes in at row 5, between 15 and 16. Message 16 keeps row 4 but loses its
        // grouping, hence the data signal.
        QTest::newRow("the divider comes, the message after it ungrouped")
            << Change([](ChannelMessages &h) { h.setNewAfterId(15); })
            << QStringList{"+5-5", "~4-4"};
        QTest::newRow("a new mark at the same place changes nothing")
            << Change([](ChannelMessages &h) {
                   h.setNewAfterId(15);
                   h.setNewAfterId(15);
               })
            << QStringList{"+5-5", "~4-4"};
        // Message 17 is row 3, and a mark for removal touches no neighbour.
        QTest::newRow("removal mark changes its row")
            << Change([](ChannelMessages &h) { h.setRemoving(17, true); }) << QStringList{"~3-3"};
        QTest::newRow("mark of a message not loaded changes nothing")
            << Change([](ChannelMessages &h) { h.setFlash(99, 5); }) << QStringList{};
        QTest::newRow("paging state changes no row") << Change([](ChannelMessages &h) {
            h.setLoading(true);
            h.setHasMore(false);
        }) << QStringList{};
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
        // Created once the model is filled, so the log starts with the change under test.
        Signals seen(model);
        change(*history);
        // Compares the content first, running the event loop until it matches or the wait times
        // out. The exact signals are compared after that.
        QTRY_COMPARE(shown(model), expected(*history));
        QCoreApplication::processEvents(); // the changes in place leave at the end of the turn
        QCOMPARE(seen.log, log);
        QCOMPARE(seen.keys.size(), model.count());
    }

    // The divider moves with the mark, and leaves with it.
    void dividerFollowsTheMark()
    {
        auto history = std::make_shared<ChannelMessages>();
        history->reset(page(11, 20));
        MessageListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setHistory(history);
        // No flush between the steps: the rows must be right as soon as setNewAfterId() returns.
        // The mark at 12 ungroups 13; moving it to 17 groups 13 again and ungroups 18.
        history->setNewAfterId(12);
        QCOMPARE(words(model.rows()), "D 11 12g N 13 14g 15g 16g 17g 18g 19g 20g");
        history->setNewAfterId(17);
        QCOMPARE(words(model.rows()), "D 11 12g 13g 14g 15g 16g 17g N 18 19g 20g");
        history->setNewAfterId(std::nullopt);
        QCOMPARE(words(model.rows()), "D 11 12g 13g 14g 15g 16g 17g 18g 19g 20g");
        QCOMPARE(model.dividerRow(), -1);
    }

    // The work of the two everyday cases does not grow with the history.
    void appendAndPrependCostTheirOwnRows()
    {
        auto history = std::make_shared<ChannelMessages>();
        QList<Message> loaded;
        // 2,000 messages one second apart, enough that work done over the whole history would
        // stand out in the counters.
        for (qint64 id = 10'001; id <= 12'000; ++id)
            loaded << message(id, {}, 1, id);
        history->reset(loaded);
        MessageListModel model;
        model.setHistory(history);
        const auto before = model.work();
        history->upsert(message(12'001, {}, 1, 12'001));
        // One message, one inserted row: the 2,000 rows already there are not inserted again.
        QCOMPARE(model.work().inserted - before.inserted, 1);
        QList<Message> older;
        for (qint64 id = 9'951; id <= 10'000; ++id)
            older << message(id, {}, 1, id);
        history->upsertAll(older);
        // The counter runs on from the append, so 1 + 50 older messages make 51.
        QCOMPARE(model.work().inserted - before.inserted, 51);
        // Changes in place are counted when they are sent out, so the changed counter is read
        // after this.
        model.flush();
        // The day row now stands for the new oldest message, the old oldest is grouped.
        QCOMPARE(model.work().changed - before.changed, 2);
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
        // The model has moved to the second history, so a change in the first must not reach its
        // rows.
        first->upsert(message(4));
        QCOMPARE(shown(model), expected(*second));
        // A null history is allowed and empties the list.
        model.setHistory(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }

    // Rows patched from the reports equal rows built from scratch after every step of a long
    // random sequence (authors, gaps across days, replies, the mark), and the keys a view
    // follows from the row signals alone equal the model's.
    void randomChangesKeepRowsInStep()
    {
        // The fixed seed repeats the same stream of numbers on each run, so a failing step can be
        // reached again.
        QRandomGenerator random(7);
        const auto make = [&](qint64 id) {
            // Times do not follow ids here: message 100 with factor 600 is 60,000 s after noon, on
            // the next day in Moscow, while 101 with factor 200 is 20,200 s. Neighbours can thus
            // jump across days in either direction, and with equal factors of 200 they are close
            // enough to group.
            Message m =
                message(id, {}, 1 + random.bounded(2), id * (random.bounded(4) == 0 ? 600 : 200));
            if (random.bounded(6) == 0)
                m.replyTo = ReplyPreview{};
            return m;
        };
        auto history = std::make_shared<ChannelMessages>();
        QList<Message> start;
        for (qint64 id = 100; id <= 140; ++id)
            start << make(id);
        history->reset(start);
        MessageListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setHistory(history);
        Signals seen(model);
        // Gives 60 to 199, as the upper bound is left out. The history starts as 100 to 140, so
        // picks fall before, inside and after it, and often name a message that is not loaded.
        const auto pick = [&] { return qint64(random.bounded(60, 200)); };
        for (int step = 0; step < 2'000; ++step) {
            switch (random.bounded(9)) {
            case 0:
                history->upsert(make(pick()));
                break;
            case 1: {
                const qint64 from = pick();
                QList<Message> p;
                // The limit is drawn again on each pass, so the page has between 2 and 12
                // messages, which may overlap those already loaded.
                for (qint64 id = from; id <= from + random.bounded(1, 12); ++id)
                    p << make(id);
                history->upsertAll(p);
                break;
            }
            case 2:
                history->remove(pick());
                break;
            case 3:
                history->change(pick(), [&](Message &m) {
                    m.content = QString::number(step);
                    // A new author can change the grouping of this message and of the one after
                    // it, so the model has to look beyond the edited row.
                    m.author.id = 1 + random.bounded(2);
                });
                break;
            case 4: {
                const qint64 mod = random.bounded(3, 9);
                // Takes out ids scattered over the whole history, such as 60, 66 and 72 with mod
                // 6, so one call must yield several separate removals.
                history->removeWhere([&](const Message &m) { return m.id % mod == 0; });
                break;
            }
            case 5:
                history->setRemoving(pick(), random.bounded(2) == 0);
                break;
            case 6:
            case 7:
                // The mark may name an id that is not loaded; the divider then belongs before the
                // first loaded message with a higher id.
                history->setNewAfterId(random.bounded(4) == 0 ? std::nullopt
                                                              : std::optional<qint64>(pick()));
                break;
            default:
                // One value in nine, then one chance in twenty: about 11 resets in 2,000 steps,
                // which leaves long stretches of pure patching between them.
                if (random.bounded(20) == 0) {
                    QList<Message> p;
                    for (qint64 id = pick(), end = id + 5; id <= end; ++id)
                        p << make(id);
                    history->reset(p);
                }
                break;
            }
            // Events run after about a third of the steps, so changes waiting to be sent pile up
            // over several steps and must survive the insertions and removals made meanwhile.
            if (random.bounded(3) == 0)
                QCoreApplication::processEvents();
            // Compared without a flush, since the rows themselves may not lag behind the history;
            // only the signals for changes in place may.
            QCOMPARE(words(model.rows()),
                     words(MessageListModel::buildRows(history->messages(), history->newAfterId(),
                                                       QTimeZone::systemTimeZone())));
            QCOMPARE(seen.keys.size(), model.count());
        }
        // Sends what is still waiting before the rows are read through their roles and the
        // followed keys are compared one by one. During the loop only their number was checked.
        model.flush();
        QCOMPARE(shown(model), expected(*history));
        QStringList keys;
        for (int row = 0; row < model.count(); ++row)
            keys << model.index(row).data(MessageListModel::KeyRole).toString();
        QCOMPARE(seen.keys, keys);
    }
};

// The QCoreApplication made by this macro supplies the event loop that the queued changes and
// QTRY_COMPARE depend on.
QTEST_GUILESS_MAIN(TestMessageListModel)
#include "tst_message_list_model.moc"
