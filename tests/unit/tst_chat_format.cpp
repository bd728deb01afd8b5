// The chat's texts about time and counts, in injected zones.
#include "chat_format.h"

#include <QTest>

using namespace orvell;

namespace {

const QTimeZone kMoscow("Europe/Moscow");
const QTimeZone kBerlin("Europe/Berlin");

// Reads the digits as wall-clock time in the given zone. setTimeZone() keeps the date and time as
// written and changes the instant they mean; converting with toTimeZone() would instead shift the
// digits by the machine's own offset.
QDateTime at(const QString &local, const QTimeZone &zone)
{
    QDateTime t = QDateTime::fromString(local, Qt::ISODate);
    t.setTimeZone(zone);
    return t;
}

} // namespace

// The functions that deal with dates take the zone, and where needed the current time, as
// arguments, so these results do not depend on the clock or zone of the machine running them.
class TestChatFormat : public QObject {
    Q_OBJECT

private slots:
    void stamp_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("t");
        QTest::addColumn<QString>("text");
        QTest::newRow("today") << "Europe/Moscow"
                               << "2026-03-07T18:00:00"
                               << "2026-03-07T09:05:00"
                               << "Сегодня в 09:05";
        // Only two minutes separate the moments, yet the text says yesterday: calendar dates are
        // compared, not elapsed time.
        QTest::newRow("just after midnight, yesterday") << "Europe/Moscow"
                                                        << "2026-03-08T00:01:00"
                                                        << "2026-03-07T23:59:00"
                                                        << "Вчера в 23:59";
        // Just under 39 hours have passed, but the date is two back, so the full date is used
        // instead of a word.
        QTest::newRow("two days back") << "Europe/Moscow"
                                       << "2026-03-09T00:01:00"
                                       << "2026-03-07T09:05:00"
                                       << "07.03.2026 09:05";
        // Now minus 24 hours lands on the 28th here: the calendar's yesterday is the 29th.
        QTest::newRow("yesterday across the spring change") << "Europe/Berlin"
                                                            << "2026-03-30T00:30:00"
                                                            << "2026-03-29T10:00:00"
                                                            << "Вчера в 10:00";
        // Only 23 h 45 min have really passed, because the night of the change skips an hour. A
        // test by 24 hours would wrongly call this yesterday.
        QTest::newRow("the day before, across the change") << "Europe/Berlin"
                                                           << "2026-03-30T00:30:00"
                                                           << "2026-03-28T23:45:00"
                                                           << "28.03.2026 23:45";
        // Day, month and year all differ here, so the check for yesterday has to step back a real
        // date and not just compare day numbers.
        QTest::newRow("new year") << "Europe/Moscow"
                                  << "2027-01-01T10:00:00"
                                  << "2026-12-31T22:00:00"
                                  << "Вчера в 22:00";
    }
    void stamp()
    {
        QFETCH(QString, zone);
        QFETCH(QString, now);
        QFETCH(QString, t);
        QFETCH(QString, text);
        const QTimeZone z(zone.toLatin1());
        // A zone missing from the system's data is caught here, before it can surface as a
        // puzzling mismatch in the texts.
        QVERIFY(z.isValid());
        QCOMPARE(chatformat::stamp(at(t, z), at(now, z), z), text);
        // The same instant read in another zone is another local time.
        QCOMPARE(chatformat::time(at(t, z), z), t.mid(11, 5));
    }

    void dayTitle_data()
    {
        QTest::addColumn<QString>("t");
        QTest::addColumn<QString>("title");
        // The day has no leading zero and the month name takes the genitive form used in Russian
        // dates. The January and May rows sit at the last and first minute of a day, where a shift
        // by even one hour could change the date.
        QTest::newRow("march") << "2026-03-07T09:05:00"
                               << "7 марта 2026 г.";
        QTest::newRow("january") << "2026-01-31T23:59:00"
                                 << "31 января 2026 г.";
        QTest::newRow("may") << "2026-05-01T00:00:00"
                             << "1 мая 2026 г.";
        QTest::newRow("december") << "2026-12-15T12:00:00"
                                  << "15 декабря 2026 г.";
    }
    void dayTitle()
    {
        QFETCH(QString, t);
        QFETCH(QString, title);
        QCOMPARE(chatformat::dayTitle(at(t, kMoscow), kMoscow), title);
    }

    void sameDayFollowsTheZone()
    {
        // 23:30 and 00:30 Moscow time are one hour apart and on two days; in Berlin both are
        // on the same evening.
        const QDateTime late = at("2026-03-07T23:30:00", kMoscow);
        // In UTC these are 20:30 and 21:30 on the 7th. Moscow at +3 puts midnight between them;
        // Berlin, at +1 in early March, reads them as 21:30 and 22:30.
        const QDateTime early = at("2026-03-08T00:30:00", kMoscow);
        QVERIFY(!chatformat::sameDay(late, early, kMoscow));
        QVERIFY(chatformat::sameDay(late, early, kBerlin));
    }

    void countWords_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("word");
        // Russian has three forms. A count ending in 1 takes the first, 2 to 4 the second, the
        // rest the third, except that 11 to 14 always take the third. Hence 21 goes with 1 but 111
        // with 11, since its last two digits are 11; 1001 ends in 01 and goes with 1.
        for (const auto &[count, word] :
             std::initializer_list<std::pair<qint64, const char *>>{{1, "новое сообщение"},
                                                                    {2, "новых сообщения"},
                                                                    {4, "новых сообщения"},
                                                                    {5, "новых сообщений"},
                                                                    {11, "новых сообщений"},
                                                                    {12, "новых сообщений"},
                                                                    {14, "новых сообщений"},
                                                                    {21, "новое сообщение"},
                                                                    {22, "новых сообщения"},
                                                                    {111, "новых сообщений"},
                                                                    {112, "новых сообщений"},
                                                                    {1001, "новое сообщение"},
                                                                    {0, "новых сообщений"}})
            QTest::addRow("%lld", static_cast<long long>(count))
                << count << QString::fromUtf8(word);
    }
    void countWords()
    {
        QFETCH(qint64, count);
        QFETCH(QString, word);
        QCOMPARE(chatformat::newMessagesWord(count), word);
    }

    void newMessagesBar_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("more");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("text");
        QTest::newRow("twelve today") << qint64(12) << false << "2026-03-07T14:03:00"
                                      << "12 новых сообщений с 14:03";
        // The plus marks the count as a lower bound, while the noun still follows the number
        // shown: 3 takes the form for 2 to 4.
        QTest::newRow("three, more not loaded") << qint64(3) << true << "2026-03-07T09:00:00"
                                                << "3+ новых сообщения с 09:00";
        // A first message from an earlier day gets the same wording as stamp(), where one from
        // today is given by its time alone.
        QTest::newRow("one, from yesterday") << qint64(1) << false << "2026-03-06T23:10:00"
                                             << "1 новое сообщение с Вчера в 23:10";
        // A count of zero gives an empty text, even though a time is still passed in.
        QTest::newRow("none") << qint64(0) << false << "2026-03-07T14:03:00"
                              << "";
    }
    void newMessagesBar()
    {
        QFETCH(qint64, count);
        QFETCH(bool, more);
        QFETCH(QString, first);
        QFETCH(QString, text);
        // The current time is fixed at 18:00 on 7 March, which is what makes 6 March yesterday in
        // the table.
        QCOMPARE(chatformat::newMessagesBar(count, more, at(first, kMoscow),
                                            at("2026-03-07T18:00:00", kMoscow), kMoscow),
                 text);
    }

    void typingLine_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("one") << QStringList{"Анна"} << "Анна печатает…";
        QTest::newRow("two") << QStringList{"Анна", "Борис"} << "Анна и Борис печатают…";
        // From three people on, the names are dropped and the line no longer grows with their
        // number.
        QTest::newRow("three") << QStringList{"Анна", "Борис", "Вера"}
                               << "Несколько человек печатают…";
    }
    void typingLine()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QCOMPARE(chatformat::typingLine(names), text);
    }

    void slowmodeLabel_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("label");
        QTest::newRow("off") << 0 << "Выключен";
        QTest::newRow("seconds") << 5 << "5 с";
        QTest::newRow("just below a minute") << 59 << "59 с";
        QTest::newRow("a minute") << 60 << "1 мин";
        // Only the largest whole unit is shown and the rest is cut off: 90 s is 1 min, 3599 s is
        // 59 min, 5400 s is 1 h. Zero has a word of its own.
        QTest::newRow("minutes round down") << 90 << "1 мин";
        QTest::newRow("just below an hour") << 3599 << "59 мин";
        QTest::newRow("an hour") << 3600 << "1 ч";
        QTest::newRow("hours round down") << 5400 << "1 ч";
        QTest::newRow("six hours") << 21600 << "6 ч";
    }
    void slowmodeLabel()
    {
        QFETCH(int, seconds);
        QFETCH(QString, label);
        QCOMPARE(orvell::slowmodeLabel(seconds), label);
    }

    void slowmodeCountdown_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing left") << qint64(0) << "0:00";
        // Any started second counts in full, so the countdown shows 0:00 only when nothing is
        // left.
        QTest::newRow("one millisecond is a second") << qint64(1) << "0:01";
        QTest::newRow("59.2 s") << qint64(59'200) << "1:00";
        QTest::newRow("minutes unpadded, seconds padded") << qint64(125'000) << "2:05";
        QTest::newRow("just below an hour") << qint64(3'599'000) << "59:59";
        // Rounding comes before the split into units: 3,599,001 ms becomes 3600 s, which then
        // needs the hours form. Splitting first could give 59:60.
        QTest::newRow("rounds up to the hour") << qint64(3'599'001) << "1:00:00";
        QTest::newRow("an hour") << qint64(3'600'000) << "1:00:00";
        // 7265 s is 2 h, 1 min and 5 s. Minutes are padded only when hours stand in front of them.
        QTest::newRow("hours, padded minutes") << qint64(7'265'000) << "2:01:05";
    }
    void slowmodeCountdown()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(orvell::slowmodeCountdown(std::chrono::milliseconds(ms)), text);
    }

    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 Б";
        QTest::newRow("below a kilobyte") << qint64(1023) << "1023 Б";
        QTest::newRow("one kilobyte") << qint64(1024) << "1.0 КБ";
        // Units step by 1024, so 1536 / 1024 = 1.5. The decimal is shown for scaled values below
        // ten, even when it is zero as in the row above, and dropped from ten on.
        QTest::newRow("one decimal below ten") << qint64(1536) << "1.5 КБ";
        QTest::newRow("no decimal from ten") << qint64(10 * 1024) << "10 КБ";
        QTest::newRow("ten megabytes") << qint64(10'485'760) << "10 МБ";
        QTest::newRow("500 MiB") << qint64(524'288'000) << "500 МБ";
        // The quotient lies a hair below 2.3, so this row also shows that the decimal is rounded;
        // cutting it off would give 2.2.
        QTest::newRow("gigabytes") << qint64(2'469'606'195) << "2.3 ГБ";
        // Five times 1024 to the fourth power stays in gigabytes as 5 × 1024 = 5120. The leading
        // qint64 keeps the product in 64 bits, where plain int would overflow.
        QTest::newRow("gigabytes are the last unit")
            << qint64(5) * 1024 * 1024 * 1024 * 1024 << "5120 ГБ";
    }
    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(orvell::formatBytes(bytes), text);
    }

    void formatDuration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("below a second") << qint64(999) << "0:00";
        // Rounds down, the opposite of slowmodeCountdown(): 7900 ms is 7 whole seconds, and
        // 119,999 ms is still 1:59.
        QTest::newRow("a started second is not counted") << qint64(7'900) << "0:07";
        QTest::newRow("seconds padded") << qint64(65'000) << "1:05";
        QTest::newRow("75 s") << qint64(75'000) << "1:15";
        QTest::newRow("last second of a minute") << qint64(119'999) << "1:59";
        QTest::newRow("600 s") << qint64(600'000) << "10:00";
        // 3725 s is 62 × 60 + 5, shown as 62:05 because minutes are never carried into hours here.
        QTest::newRow("no hours: minutes go on") << qint64(3'725'000) << "62:05";
        // A negative length is shown as zero, so no minus sign reaches the text.
        QTest::newRow("below zero") << qint64(-1'500) << "0:00";
    }
    void formatDuration()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(orvell::formatDuration(ms), text);
    }
};

QTEST_MAIN(TestChatFormat)
#include "tst_chat_format.moc"
