// The message tile's rules as tables: the action bar by ownership, permissions, channel kind
// and thread; the author's colour; the reply preview; the reaction tooltip; link previews.
#include "edit_history.h"
#include "message_tile_rules.h"

#include <QTest>

using namespace orvell;
using namespace orvell::tile;

// Checks the functions that decide what a message tile shows, from hand-built values and mostly as
// Qt Test tables. A slot ending in _data declares typed columns and fills rows. The slot with the
// same name minus the suffix then runs once per row and fetches the columns by name. Most results
// are flattened to one string before comparing, so a failed row prints the whole outcome.
// ActionFacts is declared as a metatype because a table column can only hold types Qt's meta-type
// system knows.
Q_DECLARE_METATYPE(orvell::tile::ActionFacts)

class TestMessageTileRules : public QObject {
    Q_OBJECT

private slots:
    // The rows set ActionFacts by position, so a field added or moved in that struct shifts the
    // meaning of each row here.
    void actions_data()
    {
        QTest::addColumn<ActionFacts>("facts");
        QTest::addColumn<QString>("bar"); // after the three quick reactions
        // Every expected bar starts with these two actions, whatever the facts say.
        const QString front = QStringLiteral("addReaction reply");
        // mine, canModerate, canPin, textChannel, hasThread, hasContent, pinned
        QTest::newRow("own message in a text channel")
            << ActionFacts{true, false, false, true, false, true, false}
            << front + " thread forward edit delete";
        // Only hasContent differs from the row above, and only edit disappears: a message without
        // text can still be deleted.
        QTest::newRow("own files-only message: no edit")
            << ActionFacts{true, false, false, true, false, false, false}
            << front + " thread forward delete";
        QTest::newRow("another's message, member")
            << ActionFacts{false, false, false, true, false, true, false}
            << front + " thread forward";
        // Moderation adds delete to another's message but not edit, which appears only in rows
        // where the message is one's own.
        QTest::newRow("another's message, moderator")
            << ActionFacts{false, true, true, true, false, true, false}
            << front + " thread forward pin delete";
        // The pinned flag swaps pin for unpin in the same position; the rest of the bar is
        // unchanged.
        QTest::newRow("pinned, moderator")
            << ActionFacts{false, true, true, true, false, true, true}
            << front + " thread forward unpin delete";
        // canPin is true while canModerate is false, so pinning is shown to depend on its own
        // fact. With textChannel false the thread action is gone.
        QTest::newRow("conversation: anyone pins, no thread")
            << ActionFacts{false, false, true, false, false, true, false} << front + " forward pin";
        QTest::newRow("already has a thread")
            << ActionFacts{true, false, false, true, true, true, false}
            << front + " forward edit delete";
        QTest::newRow("inside a thread or a voice channel")
            << ActionFacts{true, false, false, false, false, true, false}
            << front + " forward edit delete";
    }
    void actions()
    {
        QFETCH(ActionFacts, facts);
        QFETCH(QString, bar);
        // The tile:: qualifier is required: inside the class a plain actions would name this slot
        // and not the function under test.
        const QStringList list = tile::actions(facts);
        // The three quick reactions share one action name, so the list starts with "react" three
        // times; the emoji are not part of it.
        QCOMPARE(list.mid(0, 3), QStringList(3, QStringLiteral("react")));
        QCOMPARE(list.mid(3).join(u' '), bar);
    }

    void labels()
    {
        // The heart carries the variation selector U+FE0F, which asks for the emoji form. Strings
        // compare code unit by code unit, so a heart without it would not match.
        QCOMPARE(quickReactions(), (QStringList{"👍", "😂", QStringLiteral("❤\uFE0F")}));
        // Only the reaction label is given an emoji; the other calls leave the second argument
        // out.
        QCOMPARE(actionLabel("react", "😂"), QStringLiteral("Реакция 😂"));
        QCOMPARE(actionLabel("unpin"), QStringLiteral("Открепить"));
        QCOMPARE(actionLabel("delete"), QStringLiteral("Удалить"));
    }

    // The highest role with a colour wins; none with a colour leaves the user's own.
    void authorColour()
    {
        Guild guild;
        Role low{1, "low", 0x112233, 1, 0, false, false};
        Role high{2, "high", std::nullopt, 5, 0, false, false};
        Role mid{3, "mid", 0x445566, 3, 0, false, false};
        guild.roles = {low, high, mid};
        User author;
        author.id = 9;
        author.avatarColor = 0x778899;
        guild.members[9] = Member{author, Presence::online, {1, 2, 3}};
        // The role at position 5 has no colour and is passed over. Of the remaining two, position
        // 3 beats position 1, and 0x445566 gains an opaque alpha byte.
        QCOMPARE(authorColor(&guild, author), 0xFF445566u);
        // With only the colourless role left, the result falls back to the avatar colour, as it
        // does below when there is no guild.
        guild.members[9].roleIds = {2};
        QCOMPARE(authorColor(&guild, author), 0xFF778899u);
        QCOMPARE(authorColor(nullptr, author), 0xFF778899u);
    }

    void replyPreview_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("preview");
        const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
        QTest::newRow("empty") << ""
                               << "Вложение";
        QTest::newRow("mention named") << "привет <@2>!"
                                       << "привет @Борис!";
        QTest::newRow("unknown mention") << "<@77>"
                                         << "@Неизвестный";
        QTest::newRow("markers removed") << "**жирно** __под__ ~~зач~~ ||спойлер|| `код` ```x```"
                                         << "жирно под зач спойлер код x";
        QTest::newRow("single markers stay") << "*курсив* _тоже_"
                                             << "*курсив* _тоже_";
        // A carriage return with a line feed counts as one break and yields one space, not two.
        QTest::newRow("line breaks") << "раз\nдва\r\nтри"
                                     << "раз два три";
        QTest::newRow("custom emoji as its name")
            << "ура <a:party_time:" + id + "> и <:ok:" + id + ">"
            << "ура :party_time: и :ok:";
        // The resolver returns a name that itself contains double underscores. They survive only
        // if markers are stripped before names are put in; the other order would give "@x".
        QTest::newRow("markers in a name are the name's") << "<@5>"
                                                          << "@__x__";
    }
    void replyPreview()
    {
        QFETCH(QString, content);
        QFETCH(QString, preview);
        // Stands in for the user lookup: ids 2 and 5 have names, and other ids get the text for an
        // unknown user.
        const auto names = [](qint64 id) {
            return id == 2   ? QStringLiteral("Борис")
                   : id == 5 ? QStringLiteral("__x__")
                             : QStringLiteral("Неизвестный");
        };
        QCOMPARE(tile::replyPreview(content, names), preview);
    }

    void reactionTooltip_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("one") << 1 << "U1 — 👍";
        QTest::newRow("eight") << 8 << "U1, U2, U3, U4, U5, U6, U7, U8 — 👍";
        QTest::newRow("nine") << 9 << "U1, U2, U3, U4, U5, U6, U7, U8 и ещё 1 — 👍";
        // Eight names are spelled out and the rest counted, so 20 reactions give 20 - 8 = 12 more.
        QTest::newRow("twenty") << 20 << "U1, U2, U3, U4, U5, U6, U7, U8 и ещё 12 — 👍";
    }
    void reactionTooltip()
    {
        QFETCH(int, count);
        QFETCH(QString, tooltip);
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names << QStringLiteral("U%1").arg(i);
        QCOMPARE(tile::reactionTooltip(names, count, QStringLiteral("👍")), tooltip);
        // Only the first eight names are read.
        QCOMPARE(tile::reactionTooltip(names.mid(0, 8), count, QStringLiteral("👍")), tooltip);
    }

    void embedLayout_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("siteName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("width"); // 0: no image; -1: an image without sizes
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("layout"); // site | title | side/large/none aspect lines
        QTest::newRow("wide picture large")
            << "https://www.x.com/a"
            << ""
            << "Заголовок" << 1200 << 630 << "x.com|Заголовок|large 1.90 8";
        // 1200 / 300 is 4, held down to 2.40. The empty title is replaced by the address.
        QTest::newRow("very wide clamped")
            << "https://x.com"
            << "Сайт"
            << "" << 1200 << 300 << "Сайт|https://x.com|large 2.40 8";
        QTest::newRow("square beside") << "https://x.com"
                                       << ""
                                       << "" << 400 << 400 << "x.com|https://x.com|side 6";
        QTest::newRow("tall beside") << "https://x.com"
                                     << ""
                                     << "" << 300 << 900 << "x.com|https://x.com|side 6";
        // The shape is wide, 3.59, yet the picture goes beside the text, so width in pixels counts
        // as well as proportion.
        QTest::newRow("narrow beside") << "https://x.com"
                                       << ""
                                       << "" << 359 << 100 << "x.com|https://x.com|side 6";
        // The ratio 0.6 is raised to 1.20. The 400 by 400 picture above stays beside the text
        // although it is less tall in proportion.
        QTest::newRow("tall and wide enough: large, clamped up")
            << "https://x.com"
            << ""
            << "" << 600 << 1000 << "x.com|https://x.com|large 1.20 8";
        QTest::newRow("no sizes: beside") << "https://x.com"
                                          << ""
                                          << "" << -1 << -1 << "x.com|https://x.com|side 6";
        QTest::newRow("no picture") << "https://x.com"
                                    << ""
                                    << "" << 0 << 0 << "x.com|https://x.com|none 8";
        // With no host to read, the site is empty and the raw address still serves as the title.
        QTest::newRow("address that does not parse") << "не адрес"
                                                     << ""
                                                     << "" << 0 << 0 << "|не адрес|none 8";
    }
    void embedLayout()
    {
        QFETCH(QString, url);
        QFETCH(QString, siteName);
        QFETCH(QString, title);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, layout);
        Embed embed;
        embed.url = url;
        // Empty columns leave the fields unset, so these rows test a missing value and not an
        // empty text.
        if (!siteName.isEmpty())
            embed.siteName = siteName;
        if (!title.isEmpty())
            embed.title = title;
        if (width != 0) {
            Attachment image;
            if (width > 0) {
                image.width = width;
                image.height = height;
            }
            embed.image = image;
        }
        const EmbedLayout got = tile::embedLayout(embed);
        const QString kind =
            got.largeImage ? QStringLiteral("large %1").arg(got.aspect, 0, 'f', 2)
                           : (got.sideImage ? QStringLiteral("side") : QStringLiteral("none"));
        // The three texts are filled in by one call, then the line count takes the remaining %4. A
        // percent sign in a text is thus not replaced by another text.
        QCOMPARE(
            QStringLiteral("%1|%2|%3 %4").arg(got.site, got.title, kind).arg(got.descriptionLines),
            layout);
    }

    // Earlier versions oldest first, then the text the message has now.
    void editHistoryBlocks_data()
    {
        QTest::addColumn<QStringList>("earlier");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("kept before history") << QStringList{} << QStringList{"Сейчас"};
        QTest::newRow("edited once") << QStringList{"a"} << QStringList{"Исходная версия", "Сейчас"};
        QTest::newRow("edited twice")
            << QStringList{"a", "b"} << QStringList{"Исходная версия", "Версия 2", "Сейчас"};
    }
    void editHistoryBlocks()
    {
        QFETCH(QStringList, earlier);
        QFETCH(QStringList, labels);
        const QTimeZone zone = QTimeZone::utc();
        // A fixed moment and UTC keep the expected stamp independent of the machine's clock and
        // zone.
        const QDateTime now(QDate(2026, 3, 7), QTime(12, 0), zone);
        QList<MessageEdit> edits;
        // Version i is dated size - i hours before now: two versions fall 2 and 1 hours back,
        // oldest first.
        for (qsizetype i = 0; i < earlier.size(); ++i)
            edits.append({earlier.at(i), now.addSecs(-3600 * (earlier.size() - i))});
        const QList<EditBlockRow> blocks =
            orvell::editHistoryBlocks(edits, QStringLiteral("now"), now.addSecs(-60), now, zone);
        QStringList got;
        for (const EditBlockRow &block : blocks)
            got.append(block.label);
        QCOMPARE(got, labels);
        for (qsizetype i = 0; i < earlier.size(); ++i) {
            QCOMPARE(blocks.at(i).content, earlier.at(i));
            QVERIFY(!blocks.at(i).current);
        }
        QCOMPARE(blocks.last().content, QStringLiteral("now"));
        // The current text is dated 60 seconds before 12:00, which gives 11:59 on the same day.
        QCOMPARE(blocks.last().stamp, QStringLiteral("Сегодня в 11:59"));
        QVERIFY(blocks.last().current);
    }
};

QTEST_APPLESS_MAIN(TestMessageTileRules)
#include "tst_message_tile_rules.moc"
