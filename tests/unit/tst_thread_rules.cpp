// Threads' texts: the proposed name, the count and age words, and the order of a channel's
// threads.
#include "thread_rules.h"

#include <QTest>

using namespace orvell;
using namespace orvell::threads;

namespace {

// A fixed time passed in as "now" keeps the age texts independent of the clock. threadsOrder can't
// use it, because threadsOf takes no time.
const QDateTime kNow = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
// A custom emoji token needs a long id such as these 32 hex digits. A short one like "abc" is left
// as plain text.
const QString kHex = QStringLiteral("0123456789abcdef0123456789abcdef");

} // namespace

class TestThreadRules : public QObject {
    Q_OBJECT

private slots:
    void suggestThreadName_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("name");

        const QString forty = QStringLiteral("Обсуждаем план на выходные и всё такое!");
        QCOMPARE(forty.size(), 39); // one short, so the rows below can build on it
        const QString exactly = forty + QStringLiteral("?");

        // The formatting marks and the mention vanish, the emoji token shrinks to its name between
        // colons, and the runs of blanks left behind become single ones.
        QTest::newRow("markup, mention and custom emoji")
            << QStringLiteral("**Всем** привет <@42>  ||секрет|| <:party_cat:") + kHex +
                   QStringLiteral("> ~~да~~ `код`")
            << QStringLiteral("Всем привет секрет :party_cat: да код");
        QTest::newRow("animated custom emoji")
            << QStringLiteral("<a:dance:") + kHex + QStringLiteral("> ура")
            << QStringLiteral(":dance: ура");
        // Since the token is not recognised, its ">" is removed like a quote mark while the "<"
        // stays.
        QTest::newRow("a token with a short id is not an emoji")
            << QStringLiteral("<:dance:abc> ура") << QStringLiteral("<:dance:abc ура");
        QTest::newRow("quote marks and line breaks")
            << QStringLiteral("> цитата\n\n\tответ") << QStringLiteral("цитата ответ");
        // Nothing is left after the mention is removed, so callers must be ready for an empty
        // name.
        QTest::newRow("only a mention") << QStringLiteral("<@7>") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("40 characters stay whole") << exactly << exactly;
        // The limit counts the kept text and not the ellipsis, so the result is 41 characters
        // long.
        QTest::newRow("41 characters are cut to 40")
            << exactly + QStringLiteral("x") << exactly + QStringLiteral("…");
        // The first 40 characters end in the blank, which is trimmed, leaving 39 and the ellipsis.
        QTest::newRow("a space at the cut is trimmed before the ellipsis")
            << forty + QStringLiteral(" да") << forty + QStringLiteral("…");
        // An emoji is one character though two UTF-16 units: it is kept whole or not at all.
        QTest::newRow("emoji as the 40th character is kept whole")
            << forty + QStringLiteral("😀") << forty + QStringLiteral("😀");
        // The first 40 characters take 41 UTF-16 units here. Cutting at 40 units would leave half
        // a surrogate pair.
        QTest::newRow("emoji astride the cut of a longer text")
            << forty + QStringLiteral("😀да") << forty + QStringLiteral("😀…");
        QTest::newRow("emoji counted as one character each")
            << QString(QStringLiteral("😀")).repeated(41)
            << QString(QStringLiteral("😀")).repeated(40) + QStringLiteral("…");
    }
    void suggestThreadName()
    {
        QFETCH(QString, content);
        // The namespace prefix is required: inside the class the plain name finds this test slot
        // instead of the function under test. The same goes for the other slots named after their
        // function.
        QTEST(threads::suggestThreadName(content), "name");
    }

    // Null is accepted and gives an empty name, the same result as a message with no usable text.
    void noMessageNoName() { QCOMPARE(threads::suggestThreadName(nullptr), QString()); }

    // Russian has three forms, picked by the last digit: one for 1, one for 2 to 4 and one for the
    // rest. Numbers ending in 11 to 14 are the exception and take the last form.
    void messagesWord_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("0 сообщений");
        QTest::newRow("1") << 1 << QStringLiteral("1 сообщение");
        QTest::newRow("3") << 3 << QStringLiteral("3 сообщения");
        QTest::newRow("5") << 5 << QStringLiteral("5 сообщений");
        QTest::newRow("11") << 11 << QStringLiteral("11 сообщений");
        QTest::newRow("13") << 13 << QStringLiteral("13 сообщений");
        QTest::newRow("21") << 21 << QStringLiteral("21 сообщение");
        QTest::newRow("24") << 24 << QStringLiteral("24 сообщения");
        // The exception goes by the last two digits: 111 ends in 11, so comparing with 11 itself
        // would not be enough.
        QTest::newRow("111") << 111 << QStringLiteral("111 сообщений");
    }
    void messagesWord()
    {
        QFETCH(int, n);
        QTEST(threads::messagesWord(n), "text");
    }

    void ago_data()
    {
        QTest::addColumn<qint64>("secondsAgo"); // -1: no time
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << qint64(-1) << QString();
        QTest::newRow("59 s") << qint64(59) << QStringLiteral("только что");
        QTest::newRow("a minute") << qint64(60) << QStringLiteral("1 мин назад");
        // 3599 seconds, the last one before the hour. Ages are rounded down, so this is 59 minutes
        // and the 61 minutes of the next row are 1 hour.
        QTest::newRow("59 min") << qint64(59 * 60 + 59) << QStringLiteral("59 мин назад");
        QTest::newRow("61 min") << qint64(61 * 60) << QStringLiteral("1 ч назад");
        QTest::newRow("23 h") << qint64(23 * 3600 + 3599) << QStringLiteral("23 ч назад");
        QTest::newRow("a day") << qint64(86400) << QStringLiteral("1 дн назад");
        QTest::newRow("29 days") << qint64(29 * 86400) << QStringLiteral("29 дн назад");
        // Old threads show a date in local time, so the expected text is converted the same way to
        // hold in any time zone. The exact switch, between 29 and 31 days, is not pinned down.
        QTest::newRow("31 days") << qint64(31 * 86400)
                                 << kNow.addDays(-31).toLocalTime().toString("dd.MM.yyyy");
    }
    void ago()
    {
        QFETCH(qint64, secondsAgo);
        const std::optional<QDateTime> time =
            secondsAgo < 0 ? std::nullopt : std::optional<QDateTime>(kNow.addSecs(-secondsAgo));
        QTEST(threads::ago(time, kNow), "text");
    }

    void chipCount()
    {
        // Zero has a phrase of its own here, unlike messagesWord, which gives "0 сообщений".
        QCOMPARE(threads::chipCount(0), QStringLiteral("Пока нет сообщений"));
        QCOMPARE(threads::chipCount(2), QStringLiteral("2 сообщения"));
    }

    // The popover's second line leaves no separator hanging when the time is unknown.
    void threadDetail()
    {
        Channel thread;
        thread.messageCount = 3;
        QCOMPARE(threads::threadDetail(thread, kNow), QStringLiteral("3 сообщения"));
        thread.lastActivityAt = kNow.addSecs(-120);
        QCOMPARE(threads::threadDetail(thread, kNow), QStringLiteral("3 сообщения · 2 мин назад"));
    }

    // Most recently active first; a thread with no activity yet counts as active now.
    void threadsOrder()
    {
        Guild guild;
        guild.id = 1;
        // The channel list is optional, so it has to be given a value before add() appends through
        // it.
        guild.channels = QList<ChannelPtr>{};
        const auto add = [&](qint64 id, qint64 parent, std::optional<qint64> minutesAgo) {
            auto c = std::make_shared<Channel>();
            c->id = id;
            c->guildId = 1;
            // Passing the same number as id and parent makes the text channel itself, which gets
            // no parentId.
            c->kind = id == parent ? ChannelKind::text : ChannelKind::thread;
            if (id != parent)
                c->parentId = parent;
            if (minutesAgo)
                c->lastActivityAt = QDateTime::currentDateTimeUtc().addSecs(-*minutesAgo * 60);
            guild.channels->append(c);
        };
        add(10, 10, std::nullopt);
        add(11, 10, 120);
        add(12, 10, 5);
        add(13, 10, std::nullopt);
        add(14, 99, 1); // another channel's
        add(15, 10, 60 * 24 * 40);
        QList<qint64> order;
        for (const ChannelPtr &t : guild.threadsOf(10))
            order.append(t->id);
        // 13 has no activity and counts as now, then come 5 minutes, 2 hours and 40 days. 14
        // belongs to channel 99, and 10 is the channel itself.
        QCOMPARE(order, (QList<qint64>{13, 12, 11, 15}));
    }

    void texts()
    {
        QCOMPARE(deleteQuestion(QStringLiteral("план")),
                 QStringLiteral("Ветка «план» и все её сообщения будут удалены навсегда."));
        QCOMPARE(fromMessageSubtitle(QStringLiteral("Анна")),
                 QStringLiteral("Обсуждение сообщения Анна отдельно от канала"));
    }
};

// No application object is created, as nothing here waits for events.
QTEST_APPLESS_MAIN(TestThreadRules)
#include "tst_thread_rules.moc"
