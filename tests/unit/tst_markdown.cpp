/*
 * Checks the message Markdown parser through its public functions: building and matching tokens,
 * parseMessage, the emoji-only test, sole custom emoji and link targets. The describe overloads
 * flatten a parse result into one line, so a table row holds the input beside the expected
 * structure and a failure prints both. Qt Test runs a slot once for each row that the slot of the
 * same name with _data appended has filled in. The last pair of slots times parseMessage on
 * repeated input to see how its cost grows with length.
 */
#include "richtext/markdown.h"

#include <QElapsedTimer>
#include <QTest>
#include <limits>

using namespace orvell;

namespace {

// Holds letters as well as digits, so kId.toUpper() gives a different string, one that must not
// pass as an id.
const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");

// Letters come in the fixed order b, i, u, s whatever the nesting, so italic inside bold gives
// [bi]. Style 0 gives an empty string without brackets, and unstyled runs print bare.
QString styleOf(quint8 style)
{
    QString s;
    if (style & bold)
        s += u'b';
    if (style & italic)
        s += u'i';
    if (style & underline)
        s += u'u';
    if (style & strike)
        s += u's';
    return s.isEmpty() ? s : u'[' + s + u']';
}

// Runs in words: "text"[style], `code`, ||spoiler||, @id, <link>, :emoji:.
QString describe(const QList<InlineRun> &runs)
{
    // The delimiters tell the kinds apart even when the text is equal, and the joining plus sign
    // shows where the parser split: "a" + "b" does not compare equal to "ab".
    QStringList parts;
    for (const InlineRun &run : runs) {
        QString part;
        switch (run.kind) {
        case InlineRun::Kind::text:
            part = u'"' + run.text + u'"';
            break;
        case InlineRun::Kind::code:
            part = u'`' + run.text + u'`';
            break;
        case InlineRun::Kind::spoiler:
            part = QStringLiteral("||") + run.text + QStringLiteral("||");
            break;
        case InlineRun::Kind::mention:
            part = u'@' + QString::number(run.userId);
            break;
        case InlineRun::Kind::link:
            part = u'<' + run.text + u'>';
            break;
        case InlineRun::Kind::customEmoji:
            // A wrong file id shows as a trailing question mark, so :my_emoji:? would fail a row
            // that expects :my_emoji: without the table spelling out the id.
            part = (run.animated ? QStringLiteral("a:") : QStringLiteral(":")) + run.text + u':' +
                   (run.fileId == kId ? QString() : QStringLiteral("?"));
            break;
        }
        parts << part + styleOf(run.style);
    }
    return parts.join(QStringLiteral(" + "));
}

QString describe(const RichText &text)
{
    // No blocks and a single block without runs both come out as an empty string, so the "empty"
    // row accepts either.
    QStringList blocks;
    for (const RichBlock &block : text.blocks) {
        blocks << (block.kind == RichBlock::Kind::code
                       ? QStringLiteral("```") + block.code + QStringLiteral("```")
                       : describe(block.runs));
    }
    return blocks.join(QStringLiteral(" / "));
}

} // namespace

class TestMarkdown : public QObject {
    Q_OBJECT

private slots:
    void tokens()
    {
        QCOMPARE(mentionToken(42), QStringLiteral("<@42>"));
        QCOMPARE(customEmojiTokenText("wave", kId, true), "<a:wave:" + kId + ">");
        // The token is found in the middle of other text. Group 1 is empty for a still emoji,
        // group 2 is the name and group 3 the id.
        const auto match = customEmojiToken().match("x <:ok_1:" + kId + "> y");
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(1), QString());
        QCOMPARE(match.captured(2), QStringLiteral("ok_1"));
        QCOMPARE(match.captured(3), kId);
        QVERIFY(!customEmojiToken().match("<:ok:" + kId.toUpper() + ">").hasMatch());
    }

    void parse_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("blocks");
        const QString emoji = "<:my_emoji:" + kId + ">";
        QTest::newRow("plain") << "hello"
                               << R"("hello")";
        QTest::newRow("styles nest") << "**bold _both_ bold**"
                                     << R"("bold "[b] + "both"[bi] + " bold"[b])";
        QTest::newRow("each style") << "**a** __u__ ~~s~~ *i* _j_"
                                    << R"("a"[b] + " " + "u"[u] + " " + "s"[s] + " " + "i"[i] + )"
                                       R"(" " + "j"[i])";
        QTest::newRow("underscores inside a word") << "snake_case_word"
                                                   << R"("snake" + "case"[i] + "word")";
        // Bold would need a second pair of stars, which is not there. One star falls back to text
        // and the next one opens italic, closed by the last star.
        QTest::newRow("double marker opens bold, not italic") << "**x*"
                                                              << R"("*" + "x"[i])";
        QTest::newRow("italic needs a non-space first") << "a * b * c"
                                                        << R"("a * b * c")";
        QTest::newRow("markup literal in code and spoiler") << "`**x**` and ||**y**||"
                                                            << R"(`**x**` + " and " + ||**y**||)";
        QTest::newRow("spoiler spans lines") << "||a\nb||"
                                             << "||a\nb||";
        // Unlike the spoiler above, inline code may not cross a line break, so both backquotes
        // stay in the text.
        QTest::newRow("code stays on one line") << "`a\nb`"
                                                << "\"`a\nb`\"";
        QTest::newRow("empty code is text") << "``"
                                            << R"("``")";
        QTest::newRow("link") << "see https://x.com/a?b=1 ok"
                              << R"("see " + <https://x.com/a?b=1> + " ok")";
        QTest::newRow("link loses a comma") << "https://x.com/a, ok"
                                            << R"(<https://x.com/a> + ", ok")";
        // Both the parenthesis and the full stop go back to the text, so more than one trailing
        // character can be cut from a link.
        QTest::newRow("link in parentheses") << "(https://x.com/a)."
                                             << R"("(" + <https://x.com/a> + ").")";
        QTest::newRow("link ends at a quote") << "'http://x.org'"
                                              << R"("'" + <http://x.org> + "'")";
        QTest::newRow("scheme alone") << "http:// x"
                                      << R"("http:// x")";
        QTest::newRow("mention") << "hi <@42>!"
                                 << R"("hi " + @42 + "!")";
        // No number, no closing bracket, then a letter for a number: three failed mentions, which
        // must also leave the text in one run.
        QTest::newRow("not a mention") << "<@> <@1 <@x>"
                                       << R"("<@> <@1 <@x>")";
        QTest::newRow("custom emoji") << "a " + emoji << R"("a " + :my_emoji:)";
        QTest::newRow("animated emoji") << "<a:wave:" + kId + ">"
                                        << "a:wave:";
        QTest::newRow("emoji with an upper-case id is text") << "<:ok:" + kId.toUpper() + ">"
                                                             << "\"<:ok:" + kId.toUpper() + ">\"";
        // Tokens are atomic: markup cannot end inside them.
        QTest::newRow("italic cannot end inside an emoji")
            << "a_b " + emoji << R"("a_b " + :my_emoji:)";
        QTest::newRow("italic cannot end inside a link") << "foo_bar https://x.com/a_b"
                                                         << R"("foo_bar " + <https://x.com/a_b>)";
        // The stars inside the backquotes are passed over and the last pair closes the bold, so
        // the code run carries the style too.
        QTest::newRow("bold cannot end inside code") << "**a `b**` c**"
                                                     << R"("a "[b] + `b**`[b] + " c"[b])";
        // The link has to stop before the closing stars; if it took them, the bold would stay
        // open.
        QTest::newRow("markup around a link") << "**https://x.com/a**"
                                              << "<https://x.com/a>[b]";
        QTest::newRow("markup as text, never interpreted")
            << R"(<b>x</b> <img src=x onerror=alert(1)> &amp;)"
            << R"("<b>x</b> <img src=x onerror=alert(1)> &amp;")";
        QTest::newRow("unmatched markers") << "** __ ~~ || ` *"
                                           << R"("** __ ~~ || ` *")";
        // Fenced blocks.
        QTest::newRow("fence with a language word") << "```js\n\nlet a = 1;\n\n```"
                                                    << "```let a = 1;```";
        // Line breaks at the edges of the code are dropped, while those outside the fence stay
        // with the text blocks.
        QTest::newRow("text around a fence") << "before\n```\nx\n```\nafter"
                                             << "\"before\n\" / ```x``` / \"\nafter\"";
        // A first word is taken as the language when a line break follows it. Here a space
        // follows, so js is part of the code.
        QTest::newRow("language word needs its line break") << "```js x```"
                                                            << "```js x```";
        QTest::newRow("unclosed fence is text") << "```a"
                                                << "\"```a\"";
        QTest::newRow("markup not parsed in a fence") << "```**a**```"
                                                      << "```**a**```";
        // The six backquotes in the middle are one closing and one opening mark, with no empty
        // text block between them.
        QTest::newRow("two fences") << "```a``````b```"
                                    << "```a``` / ```b```";
        QTest::newRow("empty") << ""
                               << "";
    }
    void parse()
    {
        QFETCH(QString, content);
        QFETCH(QString, blocks);
        QCOMPARE(describe(parseMessage(content)), blocks);
    }

    void emojiOnly_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("only");
        const QString token = "<:party:" + kId + ">";
        const QString thumbs = QStringLiteral("👍");
        QTest::newRow("three custom and one standard")
            << token + token + token + " " + thumbs << true;
        QTest::newRow("one standard") << thumbs << true;
        QTest::newRow("with a variation selector") << QStringLiteral("❤️ ❤️") << true;
        QTest::newRow("27 custom") << token.repeated(27) << true;
        QTest::newRow("28 custom") << token.repeated(28) << false;
        // The thumbs-up is a surrogate pair, two QChars, so 15 of them are 30 code units and 16
        // are 32. This row and the next fix where the limit falls for such characters.
        QTest::newRow("15 outside the basic plane") << thumbs.repeated(15) << true;
        QTest::newRow("16 outside the basic plane") << thumbs.repeated(16) << false;
        QTest::newRow("white space only") << "  \n " << false;
        QTest::newRow("text") << "ok " + thumbs << false;
    }
    void emojiOnly()
    {
        QFETCH(QString, content);
        QFETCH(bool, only);
        // The free function and the flag set by parseMessage must agree, or one message would be
        // judged differently depending on which of them is asked.
        QCOMPARE(isEmojiOnly(content), only);
        QCOMPARE(parseMessage(content).emojiOnly, only);
    }

    // EmojiText shows a picture only when the whole text is one token.
    void soleCustomEmoji_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name"); // empty: not a sole token
        QTest::addColumn<bool>("animated");
        QTest::newRow("still") << "<:party:" + kId + ">"
                               << "party" << false;
        QTest::newRow("animated") << "<a:dance_2:" + kId + ">"
                                  << "dance_2" << true;
        QTest::newRow("space before") << " <:party:" + kId + ">"
                                      << "" << false;
        QTest::newRow("text after") << "<:party:" + kId + ">!"
                                    << "" << false;
        QTest::newRow("two tokens") << "<:party:" + kId + "><:party:" + kId + ">"
                                    << "" << false;
        QTest::newRow("upper-case id") << "<:party:" + kId.toUpper() + ">"
                                       << "" << false;
        QTest::newRow("standard emoji") << QStringLiteral("👍") << "" << false;
    }
    void soleCustomEmoji()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(bool, animated);
        // The namespace has to be written out: inside the class the bare name means this slot,
        // which hides the free function.
        const std::optional<InlineRun> emoji = orvell::soleCustomEmoji(text);
        QCOMPARE(emoji.has_value(), !name.isEmpty());
        if (emoji) {
            QCOMPARE(emoji->text, name);
            QCOMPARE(emoji->fileId, kId);
            QCOMPARE(emoji->animated, animated);
        }
    }

    void linkTargets_data()
    {
        // A target is expected for http and https with a host. Other schemes are refused even when
        // well formed, like the mail address here.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://x.com/a?b=1#c" << true;
        QTest::newRow("http") << "http://x.org" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://x.com" << true;
        QTest::newRow("ftp") << "ftp://x.com/f" << false;
        QTest::newRow("mail") << "mailto:a@x.com" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "http://" << false;
        QTest::newRow("does not parse") << "http://exa mple.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void linkTargets()
    {
        QFETCH(QString, text);
        QFETCH(bool, opens);
        QCOMPARE(linkTarget(text).has_value(), opens);
    }

    // Thousands of markers that open and never close, or close inside tokens: four times the
    // text costs about four times the time, not sixteen.
    void pathologicalInputsAreLinear_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("count");
        QTest::newRow("every marker unclosed") << "** __ ~~ || ` <@ http:// " << 400;
        QTest::newRow("closings inside links") << "_a https://x.com/_ " << 500;
        QTest::newRow("closings inside code") << "**a `b**` " << 1000;
        QTest::newRow("backquotes") << "`" << 10'000;
        QTest::newRow("fences") << "```" << 3'000;
        QTest::newRow("stars") << "*" << 10'000;
        QTest::newRow("spoiler marks") << "|" << 10'000;
    }
    void pathologicalInputsAreLinear()
    {
        QFETCH(QString, unit);
        QFETCH(int, count);
        // Takes the best of three runs, since other load on the machine makes a run slower, not
        // faster. An empty result gives -1, which fails the check below instead of passing for a
        // very quick parse.
        const auto fastest = [](const QString &input) {
            qint64 best = std::numeric_limits<qint64>::max();
            for (int i = 0; i < 3; ++i) {
                QElapsedTimer timer;
                timer.start();
                const RichText text = parseMessage(input);
                best = std::min(best, timer.nsecsElapsed());
                if (text.blocks.isEmpty())
                    return qint64(-1);
            }
            return best;
        };
        const qint64 small = fastest(unit.repeated(count));
        const qint64 large = fastest(unit.repeated(count * 4));
        QVERIFY(small > 0 && large > 0);
        // The factor 10 lies between linear growth, about 4, and quadratic growth, about 16; the 5
        // ms on top absorb timer noise on short runs. With small at 2 ms the bound is 25 ms: 8 ms
        // passes and 32 ms fails.
        QVERIFY2(large < 10 * small + 5'000'000,
                 qPrintable(QStringLiteral("%1 ns, then %2 ns").arg(small).arg(large)));
    }
};

QTEST_GUILESS_MAIN(TestMarkdown)
#include "tst_markdown.moc"
