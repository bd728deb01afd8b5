#include "state/channel_messages.h"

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

QList<qint64> ids(const ChannelMessages &history)
{
    QList<qint64> result;
    for (const Message &m : history.messages)
        result << m.id;
    return result;
}

ChannelMessages historyOf(const QList<qint64> &list)
{
    ChannelMessages history;
    for (qint64 id : list)
        history.messages << message(id);
    return history;
}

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
        QTest::newRow("into empty") << QList<qint64>{} << 5LL << QList<qint64>{5};
        QTest::newRow("newest appends") << QList<qint64>{1, 3} << 7LL << QList<qint64>{1, 3, 7};
        QTest::newRow("older goes to its place")
            << QList<qint64>{1, 3, 7} << 2LL << QList<qint64>{1, 2, 3, 7};
        QTest::newRow("oldest goes first") << QList<qint64>{4, 5} << 1LL << QList<qint64>{1, 4, 5};
        QTest::newRow("same id replaces in place")
            << QList<qint64>{1, 3, 7} << 3LL << QList<qint64>{1, 3, 7};
    }
    void upsert()
    {
        QFETCH(QList<qint64>, before);
        QFETCH(qint64, id);
        QFETCH(QList<qint64>, after);
        ChannelMessages history = historyOf(before);
        history.upsert(message(id, QStringLiteral("new")));
        QCOMPARE(ids(history), after);
        QCOMPARE(history.byId(id)->content, QStringLiteral("new"));
    }

    void upsertAll_data()
    {
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<QList<qint64>>("page");
        QTest::addColumn<QList<qint64>>("after");
        QTest::newRow("older page in front")
            << QList<qint64>{10, 11} << QList<qint64>{7, 8, 9} << QList<qint64>{7, 8, 9, 10, 11};
        QTest::newRow("page in any order")
            << QList<qint64>{} << QList<qint64>{9, 7, 8} << QList<qint64>{7, 8, 9};
        QTest::newRow("overlap merges by id") << QList<qint64>{2, 4, 6} << QList<qint64>{3, 4, 5, 7}
                                              << QList<qint64>{2, 3, 4, 5, 6, 7};
        QTest::newRow("duplicate within a page")
            << QList<qint64>{1} << QList<qint64>{2, 2} << QList<qint64>{1, 2};
        QTest::newRow("empty page")
            << QList<qint64>{1, 2} << QList<qint64>{} << QList<qint64>{1, 2};
    }
    void upsertAll()
    {
        QFETCH(QList<qint64>, before);
        QFETCH(QList<qint64>, page);
        QFETCH(QList<qint64>, after);
        ChannelMessages history = historyOf(before);
        QList<Message> incoming;
        for (qint64 id : page)
            incoming << message(id, QStringLiteral("page"));
        history.upsertAll(incoming);
        QCOMPARE(ids(history), after);
        for (qint64 id : page)
            QCOMPARE(history.byId(id)->content, QStringLiteral("page"));
    }

    void lookupAndRemove()
    {
        ChannelMessages history = historyOf({2, 4, 6});
        QVERIFY(!history.byId(3));
        QVERIFY(!history.byId(7));
        QCOMPARE(history.byId(6)->id, 6);
        QVERIFY(history.remove(4));
        QVERIFY(!history.remove(4));
        QCOMPARE(ids(history), (QList<qint64>{2, 6}));
        QCOMPARE(history.newestId(), std::optional<qint64>(6));
        QCOMPARE(ChannelMessages{}.newestId(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestChannelMessages)
#include "tst_channel_messages.moc"
