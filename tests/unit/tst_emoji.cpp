/*
 * Checks the emoji table, the search over it and the lookup by shortcode against fixed
 * expectations. The table is compared with exact sizes and sample entries, so a lost, added or
 * reordered emoji shows up here. Search and lookup run from data rows: each _data slot fills the
 * columns that the slot of the same name fetches. Search results are compared through their first
 * shortcodes, in order, so ranking is checked as well as membership.
 */
#include "emoji/emoji.h"

#include <QTest>

using namespace orvell;

namespace {

// Keeps the entries' order and reads only the first shortcode, so an entry that matched by a later
// code still appears under its first one. Each entry must have at least one shortcode, because
// constFirst() needs a non-empty list.
QStringList firstCodes(const QList<EmojiInfo> &entries)
{
    QStringList codes;
    for (const EmojiInfo &entry : entries)
        codes << entry.shortcodes.constFirst();
    return codes;
}

} // namespace

class TestEmoji : public QObject {
    Q_OBJECT

private slots:
    void tableAsPrinted()
    {
        const QList<EmojiInfo> &table = emojiTable();
        QCOMPARE(table.size(), 752);

        const QList<EmojiCategoryInfo> &categories = emojiCategories();
        QStringList keys;
        for (const EmojiCategoryInfo &category : categories)
            keys << category.key;
        QCOMPARE(keys, (QStringList{"people", "nature", "food", "activity", "travel", "objects",
                                    "symbols"}));
        QCOMPARE(categories.constFirst().title, QStringLiteral("Смайлы и люди"));
        QCOMPARE(categories.constLast().title, QStringLiteral("Символы"));

        // Each category in one run, in category order, of the printed size.
        QList<int> sizes(categories.size(), 0);
        int category = 0;
        QMap<int, int> byCodeCount;
        for (const EmojiInfo &entry : table) {
            // The index only moves forward. If a "people" entry came after a "nature" one, the
            // index would run from 1 to 7, past the last category, and the next check would fail
            // with that emoji.
            while (category < categories.size() && categories.at(category).key != entry.category)
                ++category;
            QVERIFY2(category < categories.size(), qPrintable(entry.emoji));
            ++sizes[category];
            ++byCodeCount[int(entry.shortcodes.size())];
        }
        // Both breakdowns add up to the 752 entries: 161 + 132 + 103 + 76 + 119 + 126 + 35, and
        // 713 + 37 + 1 + 1.
        QCOMPARE(sizes, (QList<int>{161, 132, 103, 76, 119, 126, 35}));
        QCOMPARE(byCodeCount, (QMap<int, int>{{1, 713}, {2, 37}, {3, 1}, {4, 1}}));

        QCOMPARE(table.at(0).emoji, QStringLiteral("😀"));
        QCOMPARE(table.at(2).shortcodes, (QStringList{"joy", "face_with_tears_of_joy"}));
        // "people" fills indexes 0 to 160, so 161 is the first "nature" entry.
        QCOMPARE(table.at(161).emoji, QStringLiteral("🐀"));
        QCOMPARE(table.constLast().emoji, QStringLiteral("🆚"));
        // Variation selectors are kept as printed.
        QVERIFY(std::any_of(table.begin(), table.end(), [](const EmojiInfo &e) {
            return e.emoji == QStringLiteral("❤️");
        }));
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("empty") << "" << 8 << QStringList{};
        // A limit of zero gives nothing, even for a query that matches.
        QTest::newRow("no limit") << "smile" << 0 << QStringList{};
        QTest::newRow("nothing") << "zzzz" << 8 << QStringList{};
        // Many shortcodes start with "smi": a full prefix list leaves no room for substrings.
        // Any shortcode counts: the third entry's label is "sweat_smile", its second code starts
        // with "smi".
        QTest::newRow("prefix fills the limit")
            << "smi" << 3 << QStringList{"smiley", "smile", "sweat_smile"};
        // "joy" starts one entry's shortcode and is only inside another's; an entry is listed
        // once even when both of its codes match.
        QTest::newRow("prefix before substring, any case")
            << "JOY" << 3 << QStringList{"joy", "cat_face_with_tears_of_joy"};
        // The query matches a code other than the one compared: the entry is listed by its first
        // code, "thumbsup".
        QTest::newRow("sign") << "+1" << 5 << QStringList{"thumbsup"};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(int, limit);
        QFETCH(QStringList, codes);
        const QList<EmojiInfo> found = searchEmoji(query, limit);
        QVERIFY(found.size() <= std::max(limit, 0));
        QCOMPARE(firstCodes(found), codes);
    }

    void prefixMatchesRankFirst()
    {
        // The limit of 40 must exceed the number of prefix matches, or no substring match would
        // fit and the last check would fail.
        const QList<EmojiInfo> found = searchEmoji(QStringLiteral("smi"), 40);
        bool substring = false;
        for (const EmojiInfo &entry : found) {
            const bool starts = std::any_of(entry.shortcodes.begin(), entry.shortcodes.end(),
                                            [](const QString &c) { return c.startsWith("smi"); });
            if (!starts)
                substring = true;
            else
                QVERIFY2(!substring, "a prefix match after a substring match");
        }
        QVERIFY(substring); // with room left, entries that only contain "smi" follow
    }

    void byShortcode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("emoji");
        QTest::newRow("first alias") << "smile"
                                     << "😄";
        QTest::newRow("descriptive name") << "face_with_tears_of_joy"
                                          << "😂";
        QTest::newRow("capitals") << "SMILE"
                                  << "😄";
        QTest::newRow("third of four") << "like"
                                       << "👍";
        QTest::newRow("sign") << "-1"
                              << "👎";
        // Lookup wants the whole code, while search accepts a part of one.
        QTest::newRow("cut short") << "smil"
                                   << "";
        QTest::newRow("colons are not part of it") << ":smile:"
                                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void byShortcode()
    {
        QFETCH(QString, name);
        QFETCH(QString, emoji);
        // A failed lookup becomes a null string, which compares equal to the empty one, so an
        // empty emoji column means "not found".
        QCOMPARE(emojiByShortcode(name).value_or(QString()), emoji);
    }
};

QTEST_GUILESS_MAIN(TestEmoji)
#include "tst_emoji.moc"
