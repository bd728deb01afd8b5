// The emoji and sticker pages' rules: the names suggested for a picture's file, the cleaning of
// a typed emoji name, the limits and titles, the confirmation texts and the sticker grid.
#include "emoji_admin_rules.h"

#include <QTest>

using namespace orvell;
using namespace orvell::emojiadmin;

// The functions under test take plain values and return plain values, so no store or model is set
// up, and each data row stands alone.
class EmojiAdminRulesTest : public QObject {
    Q_OBJECT

private slots:
    // The rows fix the order of the steps: drop the last extension, lower the case, turn each run
    // of other characters into one underscore, trim underscores at the ends, cut to 32, and fall
    // back to "emoji" below two characters. "My Cat (1).PNG" becomes "my cat (1)", then
    // "my_cat_1_", then "my_cat_1".
    void suggestsEmojiNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("name");

        QTest::newRow("spaces, brackets, upper-case extension") << "My Cat (1).PNG"
                                                                << "my_cat_1";
        // The letter turns into an underscore, trimming removes that, and the empty rest falls
        // back to "emoji".
        QTest::newRow("only a letter outside a-z") << "ü.png"
                                                   << "emoji";
        QTest::newRow("40 letters cut to 32")
            << QString(40, QLatin1Char('a')) + ".gif" << QString(32, QLatin1Char('a'));
        QTest::newRow("exactly 32 kept")
            << QString(32, QLatin1Char('b')) << QString(32, QLatin1Char('b'));
        QTest::newRow("exactly 2 kept") << "ab.png"
                                        << "ab";
        QTest::newRow("one character is too short") << "x.png"
                                                    << "emoji";
        QTest::newRow("a run of symbols becomes one _") << "a--+=b.png"
                                                        << "a_b";
        QTest::newRow("underscores typed are kept") << "a__b.png"
                                                    << "a__b";
        // The typed underscore stays and the run " -" adds one more, hence two. Only characters
        // outside the allowed set are merged.
        QTest::newRow("symbols next to an underscore") << "a_ -b.png"
                                                       << "a__b";
        QTest::newRow("leading and trailing junk") << "  --Party Parrot!!.gif"
                                                   << "party_parrot";
        QTest::newRow("leading and trailing underscores") << "__ok__.png"
                                                          << "ok";
        QTest::newRow("only the last extension goes") << "archive.tar.gz"
                                                      << "archive_tar";
        QTest::newRow("no extension") << "Wave2"
                                      << "wave2";
        // The whole name counts as an extension here, otherwise the result would be "png". Sticker
        // names treat a leading dot the other way and keep ".hidden".
        QTest::newRow("nothing before the dot") << ".png"
                                                << "emoji";
        QTest::newRow("empty") << ""
                               << "emoji";
        QTest::newRow("Cyrillic only") << "Кот.png"
                                       << "emoji";
        QTest::newRow("Cyrillic around a word") << "кот-cat-кот.png"
                                                << "cat";
        // Each of these emoji takes two UTF-16 units, so with the blank five units collapse into
        // one underscore, which is then trimmed.
        QTest::newRow("emoji outside the BMP") << "😀😀 smile.png"
                                               << "smile";
        QTest::newRow("digits only") << "2024.jpg"
                                     << "2024";
        // Trimmed before the cut, so a cut may end on an underscore.
        QTest::newRow("cut after trimming")
            << QString(31, QLatin1Char('c')) + " d.png" << QString(31, QLatin1Char('c')) + "_";
    }

    void suggestsEmojiNames()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, name);
        QCOMPARE(suggestEmojiName(fileName), name);
    }

    void namesStickersFromFiles_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("name");

        QTest::newRow("extension removed") << "Happy Cat.png"
                                           << "Happy Cat";
        QTest::newRow("only the last extension") << "a.b.webp"
                                                 << "a.b";
        // A dot at index 0 does not start an extension, so the name never becomes empty this way.
        QTest::newRow("hidden file kept whole") << ".hidden"
                                                << ".hidden";
        // The last dot is at index 2, so ".png" goes and the leading dot stays.
        QTest::newRow("dot after a leading dot") << ".a.png"
                                                 << ".a";
        QTest::newRow("no extension") << "sticker"
                                      << "sticker";
        // An empty extension is still removed, together with its dot.
        QTest::newRow("trailing dot") << "wave."
                                      << "wave";
    }

    void namesStickersFromFiles()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, name);
        QCOMPARE(stickerNameFromFile(fileName), name);
    }

    void cleansTypedEmojiNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");

        QTest::newRow("written as in chat") << ":party:"
                                            << "party";
        // Colons go wherever they stand, not only at the ends.
        QTest::newRow("colon inside") << "par:ty"
                                      << "party";
        QTest::newRow("no colons") << "party"
                                   << "party";
        QTest::newRow("only colons") << "::"
                                     << "";
        // Blanks must be trimmed after the colons are removed. Trimming first would leave ": :" as
        // it is, and taking out the colons would then give a single blank that passes for a name.
        QTest::newRow("colons around a blank") << ": :"
                                               << "";
        QTest::newRow("blanks around the colons") << " :party: "
                                                  << "party";
        QTest::newRow("empty") << ""
                               << "";
    }

    void cleansTypedEmojiNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QCOMPARE(cleanEmojiName(typed), name);
    }

    void limitsAndTitles()
    {
        // The argument is the number already there, before the upload: 49 leaves one place and 50
        // leaves none.
        QVERIFY(canUploadEmoji(0));
        QVERIFY(canUploadEmoji(49));
        QVERIFY(!canUploadEmoji(50));
        QVERIFY(canUploadSticker(29));
        QVERIFY(!canUploadSticker(30));
        // The titles must show the same limits that close the upload, 50 and 30.
        QCOMPARE(emojiTitle(0), QStringLiteral("Эмодзи — 0 из 50"));
        QCOMPARE(emojiTitle(50), QStringLiteral("Эмодзи — 50 из 50"));
        QCOMPARE(stickerTitle(7), QStringLiteral("Стикеры — 7 из 30"));
    }

    void confirmationTexts()
    {
        // The colons are added by the text itself, so the name is passed without them.
        QCOMPARE(emojiDeleteQuestion("party"),
                 QStringLiteral("Удалить :party:? В старых сообщениях он останется виден."));
        QCOMPARE(stickerDeleteQuestion("Кот"), QStringLiteral("Удалить «Кот»?"));
    }

    void stickerGrid_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("tile");
        QTest::addColumn<qreal>("image");

        // Four tiles of 160 take 640 and leave 30 for the three gaps. The image stops at 110 here,
        // although 36 less than the tile would be 124.
        QTest::newRow("wide page") << qreal(670) << qreal(160) << qreal(110);
        // Tiles are whole numbers even when the width is not: four times 142 is 568, which leaves
        // 33.5 for the gaps. The image is 36 less than the tile, 106.
        QTest::newRow("fractional width") << qreal(601.5) << qreal(142) << qreal(106);
        QTest::newRow("narrow page") << qreal(200) << qreal(42) << qreal(6);
        // Both sizes stop at 0; without that a narrow width would give negative ones.
        QTest::newRow("no room") << qreal(20) << qreal(0) << qreal(0);
    }

    void stickerGrid()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, tile);
        QFETCH(qreal, image);
        QCOMPARE(stickerTileSize(width), tile);
        // Four tiles and three gaps always fit.
        if (tile > 0)
            QVERIFY(4 * tile + 3 * kStickerSpacing <= width);
        // The expected tile can be passed on because it has already been found equal to the
        // computed one.
        QCOMPARE(stickerImageSize(tile), image);
    }
};

QTEST_GUILESS_MAIN(EmojiAdminRulesTest)
#include "tst_emoji_admin_rules.moc"
