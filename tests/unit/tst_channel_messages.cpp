/*
 * Checks that a channel's message history stays sorted by id without duplicates, and that its
 * change signals describe each change exactly. A history is first filled through reset(), then a
 * Follower is attached, which keeps its own copy of the rows and alters it only when a signal
 * arrives. After the change under test, the ids, the wording of the reports and the follower's
 * copy are compared with what is expected. The order of signals matters throughout, since each one
 * gives row numbers that must fit the copy as it stands at that moment. The last test puts the
 * same comparison through a long pseudo-random run of changes.
 */
#include "state/channel_messages.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace orvell;

namespace {

// Without a text the content is the id in decimal, so messages built by historyOf() differ from
// the "new" and "page" ones written later.
Message message(qint64 id, const QString &text = {})
{
    Message m;
    m.id = id;
    m.content = text.isEmpty() ? QString::number(id) : text;
    return m;
}

QList<qint64> ids(const ChannelMessages &history)
{
    QList<qint64> result;
    for (const Message &m : history.messages())
        result << m.id;
    return result;
}

// Filling goes through reset() before any Follower exists, so this first load never shows up in a
// test's log.
std::unique_ptr<ChannelMessages> historyOf(const QList<qint64> &list)
{
    auto history = std::make_unique<ChannelMessages>();
    QList<Message> page;
    for (qint64 id : list)
        page << message(id);
    history->reset(page);
    return history;
}

// What a list over the history does with its reports: a copy of the rows kept only from them,
// and the reports in words.
struct Follower {
    // Id and content are both kept, so an update that was not reported shows up as stale content
    // even when the ids still agree.
    QList<std::pair<qint64, QString>> rows;
    QStringList log;

    // The connections hold this pointer and have no context object, so a follower must not be
    // copied or moved, and the history must not signal once the follower is gone. The tests
    // declare it after the history and leave it in place.
    explicit Follower(ChannelMessages &history)
    {
        // Reads the history at the moment of the report, so the rows named by a signal must
        // already hold their new messages when it is emitted.
        const auto copy = [&history](qsizetype row) {
            const Message &m = history.messages().at(row);
            return std::pair(m.id, m.content);
        };
        for (qsizetype row = 0; row < history.size(); ++row)
            rows << copy(row);
        // The copy helper is captured by value because it is local to the constructor; the
        // reference to the history inside it stays valid.
        QObject::connect(&history, &ChannelMessages::inserted, [=, this](qsizetype a, qsizetype b) {
            log << QStringLiteral("+%1-%2").arg(a).arg(b);
            // Going upwards puts each row at its final index: for 0-2 the inserts land at 0, 1 and
            // 2, pushing the old rows down.
            for (qsizetype row = a; row <= b; ++row)
                rows.insert(row, copy(row));
        });
        QObject::connect(&history, &ChannelMessages::updated, [=, this](qsizetype a, qsizetype b) {
            log << QStringLiteral("~%1-%2").arg(a).arg(b);
            for (qsizetype row = a; row <= b; ++row)
                rows[row] = copy(row);
        });
        // Works from the numbers alone, since the messages are already gone. The range includes
        // both ends: 2-4 removes 4 - 2 + 1 = 3 rows.
        QObject::connect(&history, &ChannelMessages::removed, [this](qsizetype a, qsizetype b) {
            log << QStringLiteral("-%1-%2").arg(a).arg(b);
            rows.remove(a, b - a + 1);
        });
        QObject::connect(&history, &ChannelMessages::wasReset, [&history, copy, this] {
            log << QStringLiteral("reset");
            rows.clear();
            for (qsizetype row = 0; row < history.size(); ++row)
                rows << copy(row);
        });
    }

    bool matches(const ChannelMessages &history) const
    {
        // Sizes are compared first so that the loop below can index both lists without running
        // past either end.
        if (rows.size() != history.size())
            return false;
        for (qsizetype row = 0; row < rows.size(); ++row) {
            const Message &m = history.messages().at(row);
            if (rows.at(row) != std::pair(m.id, m.content))
                return false;
        }
        return true;
    }
};

} // namespace

// One channel's loaded history: kept ascending and unique however messages and pages arrive.
class TestChannelMessages : public QObject {
    Q_OBJECT

private slots:
    void upsert_data()
    {
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<QStringList>("reports");
        // The LL suffix makes the literal match the qint64 column; the test framework insists on
        // the exact type and would reject a plain int.
        QTest::newRow("into empty")
            << QList<qint64>{} << 5LL << QList<qint64>{5} << QStringList{"+0-0"};
        QTest::newRow("newest appends")
            << QList<qint64>{1, 3} << 7LL << QList<qint64>{1, 3, 7} << QStringList{"+2-2"};
        QTest::newRow("older goes to its place")
            << QList<qint64>{1, 3, 7} << 2LL << QList<qint64>{1, 2, 3, 7} << QStringList{"+1-1"};
        QTest::newRow("oldest goes first")
            << QList<qint64>{4, 5} << 1LL << QList<qint64>{1, 4, 5} << QStringList{"+0-0"};
        QTest::newRow("same id replaces in place")
            << QList<qint64>{1, 3, 7} << 3LL << QList<qint64>{1, 3, 7} << QStringList{"~1-1"};
    }
    void upsert()
    {
        QFETCH(QList<qint64>, before);
        QFETCH(qint64, id);
        QFETCH(QList<qint64>, after);
        QFETCH(QStringList, reports);
        const auto history = historyOf(before);
        Follower follower(*history);
        const quint64 revision = history->revision();
        history->upsert(message(id, QStringLiteral("new")));
        QCOMPARE(ids(*history), after);
        QCOMPARE(history->byId(id)->content, QStringLiteral("new"));
        QCOMPARE(follower.log, reports);
        QVERIFY(follower.matches(*history));
        // The revision must grow for a replacement in place too, where the ids and the size stay
        // the same.
        QVERIFY(history->revision() > revision);
    }

    void upsertAll_data()
    {
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<QList<qint64>>("page");
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("older page in front")
            << QList<qint64>{10, 11} << QList<qint64>{7, 8, 9} << QList<qint64>{7, 8, 9, 10, 11}
            << QStringList{"+0-2"};
        QTest::newRow("page in any order") << QList<qint64>{} << QList<qint64>{9, 7, 8}
                                           << QList<qint64>{7, 8, 9} << QStringList{"+0-2"};
        // Ids 3, 5 and 7 are new and end up in rows 1, 3 and 5; the known 4 ends up in row 2.
        // Insertions come first, from the front, and the update follows, numbered by the final
        // rows.
        QTest::newRow("overlap merges by id")
            << QList<qint64>{2, 4, 6} << QList<qint64>{3, 4, 5, 7}
            << QList<qint64>{2, 3, 4, 5, 6, 7} << QStringList{"+1-1", "+3-3", "+5-5", "~2-2"};
        // The repeated id gives one row and one report; the second copy is not announced as an
        // update.
        QTest::newRow("duplicate within a page") << QList<qint64>{1} << QList<qint64>{2, 2}
                                                 << QList<qint64>{1, 2} << QStringList{"+1-1"};
        // Neighbouring rows are joined into one report: ids 2 and 3 sit in rows 1 and 2, hence a
        // single ~1-2.
        QTest::newRow("only known ids") << QList<qint64>{1, 2, 3} << QList<qint64>{2, 3}
                                        << QList<qint64>{1, 2, 3} << QStringList{"~1-2"};
        QTest::newRow("empty page")
            << QList<qint64>{1, 2} << QList<qint64>{} << QList<qint64>{1, 2} << QStringList{};
    }
    void upsertAll()
    {
        QFETCH(QList<qint64>, before);
        QFETCH(QList<qint64>, page);
        QFETCH(QList<qint64>, after);
        QFETCH(QStringList, reports);
        const auto history = historyOf(before);
        Follower follower(*history);
        QList<Message> incoming;
        for (qint64 id : page)
            incoming << message(id, QStringLiteral("page"));
        history->upsertAll(incoming);
        QCOMPARE(ids(*history), after);
        for (qint64 id : page)
            QCOMPARE(history->byId(id)->content, QStringLiteral("page"));
        QCOMPARE(follower.log, reports);
        QVERIFY(follower.matches(*history));
    }

    void lookupAndRemove()
    {
        const auto history = historyOf({2, 4, 6, 8, 10, 12});
        Follower follower(*history);
        QVERIFY(!history->byId(3));
        QVERIFY(!history->byId(13));
        QCOMPARE(history->byId(6)->id, 6);
        QVERIFY(history->remove(4));
        // The second removal finds nothing, returns false and adds no entry to the log checked
        // below.
        QVERIFY(!history->remove(4));
        QCOMPARE(ids(*history), (QList<qint64>{2, 6, 8, 10, 12}));
        // Two runs, reported from the end so that each report's rows hold when it comes.
        QCOMPARE(history->removeWhere([](const Message &m) { return m.id == 2 || m.id >= 8; }), 4);
        QCOMPARE(ids(*history), (QList<qint64>{6}));
        // After 4 is gone the rows are 2, 6, 8, 10, 12, and the predicate takes rows 0 and 2 to 4.
        // Had row 0 been reported first, the other run would have moved to 1-3.
        QCOMPARE(follower.log, (QStringList{"-1-1", "-2-4", "-0-0"}));
        QVERIFY(follower.matches(*history));
        QCOMPARE(history->newestId(), std::optional<qint64>(6));
        QCOMPARE(ChannelMessages().newestId(), std::nullopt);
    }

    // Paging and marks report themselves, and only when they really change.
    void pagingAndMarks()
    {
        ChannelMessages history;
        QSignalSpy paging(&history, &ChannelMessages::pagingChanged);
        QSignalSpy marks(&history, &ChannelMessages::marksChanged);
        QSignalSpy opening(&history, &ChannelMessages::openingChanged);
        history.setLoading(true);
        history.setLoading(true);
        history.setError(QStringLiteral("нет"));
        history.setHasMore(true); // already so
        // One report for loading and one for the error. The repeated setLoading(true) and the
        // unchanged setHasMore(true) stay quiet.
        QCOMPARE(paging.size(), 2);
        history.setFlash(5, 100);
        // The end time acts as a key: 99 does not match the stored 100, so the mark stays and no
        // signal is sent.
        history.clearFlash(5, 99); // a newer edit's mark stays
        QCOMPARE(history.flashUntil().count(5), 1u);
        history.clearFlash(5, 100);
        history.setRemoving(5, true);
        // The three are the flash set, the flash cleared with the matching time, and the removing
        // mark. No message 5 is loaded yet, so marks do not depend on one.
        QCOMPARE(marks.size(), 3);
        history.setNewAfterId(4);
        history.bumpOpenSerial();
        QCOMPARE(opening.size(), 2);
        QCOMPARE(history.openSerial(), 1);
        // A removed message takes its marks with it.
        history.upsert(message(5));
        history.setFlash(5, 200);
        QVERIFY(history.remove(5));
        QVERIFY(history.removing().isEmpty());
        QVERIFY(history.flashUntil().empty());
    }

    // Any sequence of changes: a list kept from the reports alone equals the history.
    void randomChangesKeepFollowersRight()
    {
        // A fixed seed repeats the same sequence on every run, so a failing step number can be
        // reached again.
        QRandomGenerator random(20261215);
        const auto history = historyOf({});
        Follower follower(*history);
        for (int step = 0; step < 2000; ++step) {
            // The upper bound is exclusive, giving ids 1 to 199. So few ids over 2000 steps make
            // both hits and misses frequent.
            const qint64 id = random.bounded(1, 200);
            // The step number as content shows which step last wrote a row, so a missed update
            // cannot pass as a match.
            const QString text = QString::number(step);
            switch (random.bounded(6)) {
            case 0:
                history->upsert(message(id, text));
                break;
            case 1: {
                QList<Message> page;
                // Between 0 and 7 messages, so empty pages and repeated ids occur as well.
                for (int i = random.bounded(8); i > 0; --i)
                    page << message(random.bounded(1, 200), text);
                history->upsertAll(page);
                break;
            }
            case 2:
                history->remove(id);
                break;
            case 3:
                history->change(id, [&](Message &m) { m.content = text; });
                break;
            case 4: {
                const qint64 from = random.bounded(1, 200);
                // Multiples of 3 survive, which splits the removal into several runs: from 10 on,
                // 10 and 11 go, 12 stays, 13 and 14 go.
                history->removeWhere([&](const Message &m) { return m.id >= from && m.id % 3; });
                break;
            }
            default:
                // Taken in about 1 of 6 × 20 = 120 steps. A reset leaves a single message, so
                // frequent ones would keep the history too short to test much.
                if (random.bounded(20) == 0)
                    history->reset({message(id, text)});
                else
                    history->replace(message(id, text));
            }
            QVERIFY2(follower.matches(*history), qPrintable(QString::number(step)));
        }
    }
};

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestChannelMessages)
#include "tst_channel_messages.moc"
