// The server rail's rules: abbreviations, the home badge, conversation shortcuts, and a server
// tile's pill and badge.
#include "rail_rules.h"

#include <QTest>

using namespace orvell;

namespace {

// A conversation with `unread` messages, muted or not.
ChannelPtr conversation(qint64 id, int unread, bool muted = false)
{
    // Each call makes a new object, so channels in a list share no state. Only the fields the
    // rail's rules are tested on are set, besides the kind.
    auto channel = std::make_shared<Channel>();
    channel->id = id;
    channel->kind = ChannelKind::dm;
    channel->unreadCount = unread;
    channel->muted = muted;
    return channel;
}

// Turns a result into plain ids, so that one comparison checks both which conversations were
// chosen and their order.
QList<qint64> idsOf(const QList<ChannelPtr> &list)
{
    QList<qint64> ids;
    for (const ChannelPtr &channel : list)
        ids.append(channel->id);
    return ids;
}

} // namespace

class TestRailRules : public QObject {
    Q_OBJECT

private slots:
    void abbreviation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank") << QStringLiteral("   \t ") << QStringLiteral("?");
        QTest::newRow("empty") << QString() << QStringLiteral("?");
        // A single word gives its first two letters, while several words give one letter each.
        QTest::newRow("one word") << QStringLiteral("Игры") << QStringLiteral("Иг");
        QTest::newRow("one letter") << QStringLiteral("Я") << QStringLiteral("Я");
        // Only the first three words count, so the initial of the fourth is dropped.
        QTest::newRow("four words")
            << QStringLiteral("Мой сервер для друзей") << QStringLiteral("Мсд");
        QTest::newRow("case kept, runs of blanks")
            << QStringLiteral("  орвелл   Клуб ") << QStringLiteral("оК");
        // QString stores such a letter as two QChars. Taking one QChar per word would cut it in
        // half and leave an invalid string.
        QTest::newRow("a letter outside the basic plane")
            << QStringLiteral("𝔄𝔅𝔆 мир") << QStringLiteral("𝔄м");
        // Two letters here are four QChars, so the limit of two has to count code points.
        QTest::newRow("one such word") << QStringLiteral("😀😁😂") << QStringLiteral("😀😁");
    }

    void abbreviation()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(rail::serverAbbreviation(name), expected);
    }

    // Muted conversations count for nothing and get no shortcut; only five shortcuts, in order.
    void conversations()
    {
        const QList<ChannelPtr> list = {
            conversation(1, 3), conversation(2, 0), conversation(3, 7, true), conversation(4, 150),
            conversation(5, 1), conversation(6, 2), conversation(7, 4),       conversation(8, 9),
        };
        // The first argument is added as it is: 2 plus the unread counts gives 171. The 7 of
        // conversation 3 is missing because it is muted.
        QCOMPARE(rail::homeBadge(2, list), 2 + 3 + 150 + 1 + 2 + 4 + 9);
        // 2 is read and 3 is muted, so neither takes up a place; 8 qualifies but would be the
        // sixth.
        QCOMPARE(idsOf(rail::shortcuts(list)), (QList<qint64>{1, 4, 5, 6, 7}));
        QVERIFY(rail::anyConversationUnread(list));

        QList<ChannelPtr> read = {conversation(1, 0), conversation(2, 0, true)};
        QCOMPARE(rail::homeBadge(0, read), 0);
        QVERIFY(rail::shortcuts(read).isEmpty());
        QVERIFY(!rail::anyConversationUnread(read));
        // With no conversations the badge is just the first argument.
        QCOMPARE(rail::homeBadge(1, {}), 1);
    }

    void serverTile_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<int>("mentions");
        QTest::addColumn<bool>("pill");
        QTest::addColumn<int>("badge");
        QTest::newRow("quiet") << false << false << 0 << false << 0;
        QTest::newRow("unread") << false << true << 0 << true << 0;
        QTest::newRow("mentioned") << false << true << 4 << true << 4;
        // Muting hides the pill and the badge alike, even when there are mentions.
        QTest::newRow("muted, unread and mentioned") << true << true << 4 << false << 0;
    }

    void serverTile()
    {
        QFETCH(bool, muted);
        QFETCH(bool, unread);
        QFETCH(int, mentions);
        QFETCH(bool, pill);
        QFETCH(int, badge);
        // The pill does not look at mentions, and the badge below does not look at the unread
        // flag.
        QCOMPARE(rail::serverPill(muted, unread), pill);
        QCOMPARE(rail::serverBadge(muted, mentions), badge);
    }
};

// No application object is created, as these functions are called directly and nothing here waits
// for events.
QTEST_APPLESS_MAIN(TestRailRules)
#include "tst_rail_rules.moc"
