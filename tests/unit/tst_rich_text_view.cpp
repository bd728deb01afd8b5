// Message text as the views get it: what the built rich text shows (read back through a text
// document, so an unescaped tag would show as formatting, not as text), where custom emoji
// go, the cache, and when open views are told to rebuild.
#include "appearance/theme.h"
#include "rich_text_view.h"
#include "store_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

using namespace orvell;

namespace {

// Must be a QString: the rows glue it to plain literals with +, which C++ does not allow between
// two literals.
const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr qint64 kMe = 7;

// Fixed resolver handed to setSources. Only user 2 has a separate server name, which shows whether
// the server reaches the resolver. User 3's name is markup, so a name put in unescaped would turn
// bold. Ids not listed still get an answer.
QString nameOf(qint64 userId, std::optional<qint64> guildId)
{
    if (userId == kMe)
        return QStringLiteral("Я");
    if (userId == 2)
        return guildId ? QStringLiteral("Боб в сервере") : QStringLiteral("Боб");
    if (userId == 3)
        return QStringLiteral("<b>Ева</b>");
    return QStringLiteral("Неизвестный");
}

// What a block's rich text shows: its text, "[img w]" for a kept place, "{href|text}" for a
// link, "*" around bold runs.
QString shown(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            out += u'/';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Tested before the text, because an image's fragment text is only a placeholder
            // character. The continue also keeps images out of the bold and link marks.
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                // A whole width prints without a decimal point, so 24.0 reads "24" as the rows
                // expect.
                out += QStringLiteral("[%1 %2]").arg(image.name()).arg(image.width());
                continue;
            }
            QString text = fragment.text();
            // Qt keeps a break within a paragraph as U+2028. Turned into \n, it matches an
            // ordinary string literal.
            text.replace(QChar::LineSeparator, u'\n');
            // Bold is wrapped first and the link second, so a bold link reads {href|*text*}.
            if (format.fontWeight() >= QFont::Bold)
                text = u'*' + text + u'*';
            if (format.isAnchor())
                text = u'{' + format.anchorHref() + u'|' + text + u'}';
            out += text;
        }
    }
    return out;
}

// A view without blocks gives an empty string, while one empty text block gives "text". The
// "empty" row relies on that difference.
QString kinds(const RichView &view)
{
    QStringList list;
    for (const RichViewBlock &block : view.blocks)
        list.append(block.kind);
    return list.join(u'|');
}

// A spoiler block is read from its plain text, since its content is not compared as HTML. Text and
// code blocks both go through shown(). The " || " is this function's separator, not spoiler bars
// from a message.
QString shownBlocks(const RichView &view)
{
    QStringList list;
    for (const RichViewBlock &block : view.blocks)
        list.append(block.kind == QLatin1String("spoiler") ? block.plain : shown(block.html));
    return list.join(QStringLiteral(" || "));
}

} // namespace

// One object serves the whole run, so m_views carries its cache and build count from one test to
// the next.
class TestRichTextView : public QObject {
    Q_OBJECT

    RichTextViews m_views;

private slots:
    // QtTest calls this before each test function and each data row, so the fixed names and own id
    // are in place every time.
    void init()
    {
        m_views.setSources(nameOf, [] { return kMe; });
    }

    // Every text from a message or a name comes out as text; only the builder's own links
    // and places are links and images.
    void built_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("trailing");
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("shown");
        // Image name of the kept places: 24 wide for an emoji, 4 wide for the gap before the
        // trailing mark.
        const QString blank = QStringLiteral("qrc:/assets/blank.png");
        QTest::newRow("plain") << "hello"
                               << ""
                               << "text"
                               << "hello";
        // Expected as one paragraph: a builder that started a new one at the empty line would show
        // a "/" here.
        QTest::newRow("spaces and lines kept") << "a  b\n\nc"
                                               << ""
                                               << "text"
                                               << "a  b\n\nc";
        QTest::newRow("tags stay text") << "<b>x</b><img src=x onerror=alert(1)><script>1</script>"
                                        << ""
                                        << "text"
                                        << "<b>x</b><img src=x onerror=alert(1)><script>1</script>";
        // The ampersand itself has to be escaped. Otherwise the parser would decode "&lt;" and it
        // would read back as "<".
        QTest::newRow("entities stay text") << "&lt; &amp; &#60; &nbsp;"
                                            << ""
                                            << "text"
                                            << "&lt; &amp; &#60; &nbsp;";
        QTest::newRow("bold around a tag") << "**<i>x</i>**"
                                           << ""
                                           << "text"
                                           << "*<i>x</i>*";
        // The link ends before the quote, so the quote cannot close the href attribute and let the
        // tag after it become an image.
        QTest::newRow("link with a quote after it")
            << "https://x.com/a\"><img src=y>"
            << ""
            << "text"
            << "{https://x.com/a|https://x.com/a}\"><img src=y>";
        QTest::newRow("link tail") << "see https://x.com/a)."
                                   << ""
                                   << "text"
                                   << "see {https://x.com/a|https://x.com/a}).";
        // The address must be escaped exactly once: escaped twice, the href would read back with
        // "&amp;" in it.
        QTest::newRow("link with an ampersand")
            << "https://x.com/?a=1&b=2"
            << ""
            << "text"
            << "{https://x.com/?a=1&b=2|https://x.com/?a=1&b=2}";
        // built() passes server 1, so the resolver gives its server name. The "@" is the
        // builder's.
        QTest::newRow("known mention, server name") << "hi <@2>"
                                                    << ""
                                                    << "text"
                                                    << "hi @Боб в сервере";
        QTest::newRow("unknown mention: the resolver's answer") << "<@99>"
                                                                << ""
                                                                << "text"
                                                                << "@Неизвестный";
        QTest::newRow("a name with markup stays text") << "<@3>"
                                                       << ""
                                                       << "text"
                                                       << "@<b>Ева</b>";
        // The place is 24 wide, a little more than the 1.45 x 15 = 21.75 that emojiPlaces()
        // expects as the drawn size.
        QTest::newRow("custom emoji keeps a place") << "a <:party:" + kId + "> b"
                                                    << ""
                                                    << "text"
                                                    << "a [" + blank + " 24] b";
        // Bars around the whole message give a block of kind "spoiler", and its plain text still
        // has the ** marks unparsed.
        QTest::newRow("lone spoiler is its own block") << "||secret **x**||"
                                                       << ""
                                                       << "spoiler"
                                                       << "secret **x**";
        // The link's address is the same "spoiler:0" that openLink_data() expects to be turned
        // away from the opener.
        QTest::newRow("spoiler in text is a link until revealed") << "a ||<b>s</b>|| b"
                                                                  << ""
                                                                  << "text"
                                                                  << "a {spoiler:0|<b>s</b>} b";
        // The language name after the fence is not part of the code shown, and the line breaks
        // beside the fences leave no trace in the text blocks.
        QTest::newRow("code block, text around") << "before\n```cpp\nint <x>;\n```\nafter"
                                                 << ""
                                                 << "text|code|text"
                                                 << "before || int <x>; || after";
        QTest::newRow("the fence's own line breaks are not empty lines") << "a\n\n```\nx\n```\n\nb"
                                                                         << ""
                                                                         << "text|code|text"
                                                                         << "a || x || b";
        // The line break left after the fence adds nothing: the result has the same shape as the
        // row below without it.
        QTest::newRow("only a line break after the code, edited")
            << "```\nx\n```\n"
            << "(изменено)"
            << "code|text"
            << "x || [" + blank + " 4]{trailing:|(изменено)}";
        QTest::newRow("edited marker ends the last paragraph")
            << "hello"
            << "(изменено)"
            << "text"
            << "hello[" + blank + " 4]{trailing:|(изменено)}";
        QTest::newRow("edited after a code block: a line of its own")
            << "```\ncode\n```"
            << "(изменено)"
            << "code|text"
            << "code || [" + blank + " 4]{trailing:|(изменено)}";
        // The same kind of content without a marker becomes a block of its own, as in "lone
        // spoiler". A trailing mark needs a text block to end, so here the spoiler turns into a
        // link inside one.
        QTest::newRow("a spoiler with the marker stays in the text")
            << "||s||"
            << "(изменено)"
            << "text"
            << "{spoiler:0|s}[" + blank + " 4]{trailing:|(изменено)}";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
    }
    void built()
    {
        QFETCH(QString, content);
        QFETCH(QString, trailing);
        QFETCH(QString, kinds);
        QFETCH(QString, shown);
        const RichView view = m_views.build(content, 1, trailing, {});
        // The local variable hides the function of the same name, so the call needs the leading
        // ::.
        QCOMPARE(::kinds(view), kinds);
        QCOMPARE(shownBlocks(view), shown);
    }

    // A custom emoji is drawn over the character the text keeps for it, at 1.45 x the base
    // size, or 48 in an emoji-only message set at 40.
    void emojiPlaces()
    {
        const QString token = "<a:dance:" + kId + ">";
        // The line break, bold marks and mention make source and document offsets differ. The
        // first token starts at offset 13 in the message, but the document has lost the ** and
        // holds a name in place of <@2>, so a position counted in the source would miss.
        const RichView view = m_views.build("x\n**b** <@2> " + token + " y " + token, 0, {}, {});
        QVERIFY(!view.emojiOnly);
        const RichViewBlock &block = view.blocks.front();
        QCOMPARE(block.emojis.size(), 2);
        QTextDocument document;
        document.setHtml(block.html);
        for (const RichEmoji &emoji : block.emojis) {
            // QTextDocument holds an inline image as this single character, so the position counts
            // characters of the built document.
            QCOMPARE(document.characterAt(emoji.position), QChar::ObjectReplacementCharacter);
            QCOMPARE(emoji.fileId, kId);
            QVERIFY(emoji.animated);
            QCOMPARE(emoji.name, QStringLiteral("dance"));
            QCOMPARE(emoji.size, 1.45 * 15);
        }

        // A standard emoji beside a custom one still counts as emoji-only. The 48 is a size of its
        // own: the 1.45 rule would give 58 at 40.
        const RichView large = m_views.build(token + QStringLiteral(" 👍"), 0, {}, {});
        QVERIFY(large.emojiOnly);
        QCOMPARE(large.size, 40.0);
        QCOMPARE(large.lineHeight, 1.2);
        QCOMPARE(large.blocks.front().emojis.front().size, 48.0);
        QTextDocument document40;
        document40.setHtml(large.blocks.front().html);
        QTextCursor cursor(&document40);
        // At the end, charFormat() describes the last character, so this checks the font size
        // given to the standard emoji.
        cursor.movePosition(QTextCursor::End);
        QCOMPARE(cursor.charFormat().font().pixelSize(), 40);
    }

    // Colours reach the text document as written: mentions of oneself differ, a spoiler goes
    // from hidden (its colour on its colour) to white at 13 % behind the text colour.
    void colours()
    {
        // Set before build(), because the colours are written into the HTML at that point.
        Theme theme;
        Theme::setGlobal(&theme);
        const auto format = [](const QString &html, int position) {
            QTextDocument document;
            document.setHtml(html);
            QTextCursor cursor(&document);
            // A cursor's charFormat() describes the character before it, hence the + 1 to read the
            // character at the given position.
            cursor.setPosition(position + 1);
            return cursor.charFormat();
        };
        // Shown as "@Я @Боб …": offset 0 is the "@" of one's own mention, and offset 4 is the "Б"
        // of the other.
        const RichView view = m_views.build("<@7> <@2> ||s||", 0, {}, {});
        const RichViewBlock &block = view.blocks.front();
        QCOMPARE(format(block.html, 0).foreground().color(), theme.mentionTextMe());
        QCOMPARE(format(block.html, 0).background().color(), theme.mentionChipMe());
        QCOMPARE(format(block.html, 4).foreground().color(), theme.mentionText());
        QCOMPARE(format(block.html, 4).background().color(), theme.mentionChip());
        // Nothing before the spoiler is bold, a link or an image, so shown() adds no marks there
        // and the index of "{" equals the document position.
        const int spoiler = static_cast<int>(shown(block.html).indexOf(u'{'));
        QCOMPARE(format(block.html, spoiler).background().color(), theme.spoiler());
        QCOMPARE(format(block.html, spoiler).foreground().color(), theme.spoiler());
        const QString revealed = m_views.revealedHtml(block, {1.0});
        // The value is alpha first: 0x22 is 34, and 34 / 255 is about 13 %.
        QCOMPARE(format(revealed, spoiler).background().color().rgba(), 0x22FFFFFFu);
        QCOMPARE(format(revealed, spoiler).foreground().color(), theme.text());
        // Once revealed, the text is no longer a link, so there is no spoiler address left to tap.
        QVERIFY(!format(revealed, spoiler).isAnchor());
        // At 0.0 the result must equal the block's own HTML exactly, so a hidden spoiler looks the
        // same by either way.
        QCOMPARE(m_views.revealedHtml(block, {0.0}), block.html);
        Theme::setGlobal(nullptr);
    }

    // Scrolling back builds nothing; a new generation rebuilds once.
    void cache()
    {
        // Counted from here, since earlier tests have already built texts with the shared m_views.
        const qint64 builds = m_views.builds();
        const RichView first = m_views.build("**a** <@2>", 1, {}, {});
        QCOMPARE(m_views.build("**a** <@2>", 1, {}, {}), first);
        QCOMPARE(m_views.builds(), builds + 1);
        m_views.build("**a** <@2>", 2, {}, {}); // another server's names
        m_views.build("**a** <@2>", 1, QStringLiteral("(изменено)"), {});
        // One build for the first two equal calls and one for each variation: the server and the
        // trailing text both tell cached entries apart.
        QCOMPARE(m_views.builds(), builds + 3);
        QSignalSpy generation(&m_views, &RichTextViews::generationChanged);
        m_views.nameChanged();
        QCOMPARE(generation.size(), 1);
        // The resolver still gives the same names, so the rebuilt view equals the first. Only the
        // count shows that it was built again.
        QCOMPARE(m_views.build("**a** <@2>", 1, {}, {}), first);
        QCOMPARE(m_views.builds(), builds + 4);
    }

    // Over the store: a name shown in a built text that changes moves the generation; a
    // presence, or a user no text shows, does not.
    void followsTheStore()
    {
        test::Store store;
        store.seed();
        // A separate object, so the store's names do not replace the fixed resolver in m_views.
        // Declared after the store, it is destroyed before it.
        RichTextViews views;
        views.attach(store.state.get());
        // This build is what makes user 2 a shown name. User 3 appears in no text of this object.
        const RichView view = views.build("hi <@2>", 1, {}, {});
        QCOMPARE(shownBlocks(view), QStringLiteral("hi @Bob"));
        QSignalSpy generation(&views, &RichTextViews::generationChanged);

        // The first event concerns a shown user but not the name, the second changes a name that
        // is not shown. Neither may move the generation.
        store.send(test::presence(2, "idle"));
        store.send(test::storeEvent("user_update", {{"user", test::user(3, "Cecil")}}));
        QCOMPARE(generation.size(), 0);

        store.send(test::storeEvent("user_update", {{"user", test::user(2, "Robert")}}));
        QCOMPARE(generation.size(), 1);
        // The same arguments as before now give the new name, so the cached text was not reused.
        QCOMPARE(shownBlocks(views.build("hi <@2>", 1, {}, {})), QStringLiteral("hi @Robert"));
    }

    void soleCustomEmoji()
    {
        const QVariant emoji = m_views.soleCustomEmoji("<:wave:" + kId + ">");
        // Checked before value(), which would otherwise return a default RichEmoji for a variant
        // of another type.
        QVERIFY(emoji.canConvert<RichEmoji>());
        QCOMPARE(emoji.value<RichEmoji>().name, QStringLiteral("wave"));
        QVERIFY(!m_views.soleCustomEmoji("wave").isValid());
    }

    // Only http and https links with a host reach the opener.
    void openLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://x.com/a?b=1"
                               << "https://x.com/a?b=1";
        QTest::newRow("http") << "http://x.org"
                              << "http://x.org";
        QTest::newRow("ftp") << "ftp://x.com/f"
                             << "";
        QTest::newRow("mail") << "mailto:a@x.com"
                              << "";
        QTest::newRow("a spoiler's tap") << "spoiler:0"
                                         << "";
        // The scheme is allowed but there is no host.
        QTest::newRow("scheme alone") << "http://"
                                      << "";
        QTest::newRow("does not parse") << "http://exa mple.com"
                                        << "";
    }
    // An empty "opened" column means refused. The return value and the opener must agree: true
    // with exactly one call carrying the same address, or false with no call.
    void openLink()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        QStringList seen;
        m_views.setOpener([&seen](const QUrl &url) { seen.append(url.toString()); });
        QCOMPARE(m_views.openLink(link), !opened.isEmpty());
        QCOMPARE(seen, opened.isEmpty() ? QStringList() : QStringList{opened});
    }
};

// QTEST_MAIN rather than the guiless variant, as text documents need fonts and so a GUI
// application. The moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestRichTextView)
#include "tst_rich_text_view.moc"
