/*
 * Feeds logText a table of strings and compares the whole returned text, outer quotes included.
 * Each row holds the input, the limit and the expected output, so a new case needs a new row and
 * no new code. The rows fall into characters that must be escaped, characters that must pass
 * unchanged, and cuts at the limit, where an ellipsis goes inside the closing quote. A negative
 * limit is the table's own mark for calling logText without a limit.
 */
#include "log_text.h"

#include <QTest>

using namespace orvell;

// Text from the service is written into log lines; it must stay one line of plain text that
// cannot forge another entry or drive the terminal it is read in.
class TestLogText : public QObject {
    Q_OBJECT

private slots:
    void quotesAndEscapes_data()
    {
        QTest::addColumn<QString>("text");
        // Rows write qsizetype(80) because Qt Test requires the streamed type to match the column
        // type exactly; a plain 80 is an int.
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("logged");

        QTest::newRow("plain") << QStringLiteral("message_create") << qsizetype(80)
                               << QStringLiteral("\"message_create\"");
        QTest::newRow("empty") << QString() << qsizetype(80) << QStringLiteral("\"\"");
        QTest::newRow("newline and return")
            << QStringLiteral("a\r\nb") << qsizetype(80) << QStringLiteral("\"a\\r\\nb\"");
        QTest::newRow("tab") << QStringLiteral("a\tb") << qsizetype(80)
                             << QStringLiteral("\"a\\tb\"");
        QTest::newRow("terminal escape") << QStringLiteral("\x1b[31mred") << qsizetype(80)
                                         << QStringLiteral("\"\\u001b[31mred\"");
        // Joined from two parts because "\x9b2J" in one literal would read the 2 as another hex
        // digit.
        QTest::newRow("8-bit escape introducer")
            << (QChar(0x9b) + QStringLiteral("2J")) << qsizetype(80)
            << QStringLiteral("\"\\u009b2J\"");
        QTest::newRow("NUL and DEL") << QString(QChar(0)) + QChar(0x7f) << qsizetype(80)
                                     << QStringLiteral("\"\\u0000\\u007f\"");
        QTest::newRow("quote") << QStringLiteral("say \"hi\"") << qsizetype(80)
                               << QStringLiteral("\"say \\\"hi\\\"\"");
        QTest::newRow("backslash")
            << QStringLiteral("C:\\x") << qsizetype(80) << QStringLiteral("\"C:\\\\x\"");
        QTest::newRow("Cyrillic kept")
            << QStringLiteral("Привет") << qsizetype(80) << QStringLiteral("\"Привет\"");
        QTest::newRow("right-to-left override")
            << (QStringLiteral("txt") + QChar(0x202e) + QStringLiteral("exe")) << qsizetype(80)
            << QStringLiteral("\"txt\\u202eexe\"");
        QTest::newRow("bidi isolate")
            << QString(QChar(0x2066)) << qsizetype(80) << QStringLiteral("\"\\u2066\"");
        QTest::newRow("zero-width joiner")
            << QString(QChar(0x200d)) << qsizetype(80) << QStringLiteral("\"\\u200d\"");
        QTest::newRow("line separator")
            << (QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b")) << qsizetype(80)
            << QStringLiteral("\"a\\u2028b\"");
        QTest::newRow("paragraph separator")
            << QString(QChar(0x2029)) << qsizetype(80) << QStringLiteral("\"\\u2029\"");
        // The b after U+D83D is not a low surrogate, so the half pair is escaped and b follows as
        // itself.
        QTest::newRow("lone high surrogate")
            << (QStringLiteral("a") + QChar(0xd83d) + QStringLiteral("b")) << qsizetype(80)
            << QStringLiteral("\"a\\ud83db\"");
        QTest::newRow("lone low surrogate")
            << QString(QChar(0xde00)) << qsizetype(80) << QStringLiteral("\"\\ude00\"");
        QTest::newRow("emoji kept")
            << QStringLiteral("😀") << qsizetype(80) << QStringLiteral("\"😀\"");

        QTest::newRow("exactly the limit")
            << QStringLiteral("abcde") << qsizetype(5) << QStringLiteral("\"abcde\"");
        QTest::newRow("cut at the limit")
            << QStringLiteral("abcdef") << qsizetype(5) << QStringLiteral("\"abcde…\"");
        // The limit counts input characters: two newlines use it up, though they take four
        // characters in the output.
        QTest::newRow("escapes count once")
            << QStringLiteral("\n\n\n\n") << qsizetype(2) << QStringLiteral("\"\\n\\n…\"");
        // The emoji is two UTF-16 units, at indexes 2 and 3, so a plain cut after three units
        // would leave half of it.
        QTest::newRow("pair at the cut is not split")
            << QStringLiteral("ab😀c") << qsizetype(3) << QStringLiteral("\"ab😀…\"");
        QTest::newRow("pair just past the cut")
            << QStringLiteral("abc😀") << qsizetype(3) << QStringLiteral("\"abc…\"");
        // 100 characters come back as 80 and an ellipsis, which pins the default limit at 80.
        QTest::newRow("default limit") << QString(100, u'x') << qsizetype(-1)
                                       << (u'"' + QString(80, u'x') + QStringLiteral("…\""));
    }

    void quotesAndEscapes()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, limit);
        QFETCH(QString, logged);

        // The -1 stays in the test and is not passed to logText.
        QCOMPARE(limit < 0 ? logText(text) : logText(text, limit), logged);
    }
};

QTEST_GUILESS_MAIN(TestLogText)
#include "tst_log_text.moc"
