/*
 * Checks the grid models behind the emoji and sticker pickers against a real store filled with
 * events. Tests send server, emoji and sticker events to a Store, attach the model with
 * setAppState(), and read back its rows: a header row for each section, followed by rows of cells.
 * Small helpers reduce those rows and the jump buttons to lists of strings that can be compared
 * whole. Changes sent after attaching are checked following a flush(), and RowSignals then shows
 * which rows were touched. Many expectations rest on fixed numbering: servers 1 to 3 in list
 * order, and emoji numbered from the server id times 100.
 */
#include "picker_models.h"
#include "richtext/markdown.h"
#include "row_signals.h"
#include "store_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace orvell;
using namespace orvell::test;

// Lets a cell be stored in a QVariant, which the data table of footer() needs for its column.
Q_DECLARE_METATYPE(orvell::picker::Cell)

namespace {

// A server emoji as the service sends it; the file id is 32 hex digits made from the id.
QJsonObject emoji(qint64 id, qint64 guildId, const QString &name, bool animated = false)
{
    // The id is written in hex and padded with zeros to 32 digits: 201 becomes 30 zeros and c9.
    // token() builds the same text, so the two have to change together.
    return {{"id", id},
            {"guildId", guildId},
            {"name", name},
            {"fileId", QStringLiteral("%1").arg(id, 32, 16, QLatin1Char('0'))},
            {"animated", animated}};
}

// Padded with f where emoji use 0, so an emoji and a sticker with the same id never share a file
// id: 32 gives 30 times f, then 20.
QJsonObject sticker(qint64 id, qint64 guildId, const QString &name)
{
    return {{"id", id},
            {"guildId", guildId},
            {"name", name},
            {"fileId", QStringLiteral("%1").arg(id, 32, 16, QLatin1Char('f'))},
            {"animated", false}};
}

// The list stands for all emoji of the server, not an addition: sending an empty one removes them,
// as storeChangesPatchRows() does.
QJsonObject emojisEvent(qint64 guildId, const QJsonArray &emojis)
{
    return storeEvent("guild_emojis", {{"guildId", guildId}, {"emojis", emojis}});
}

QJsonObject stickersEvent(qint64 guildId, const QJsonArray &stickers)
{
    return storeEvent("guild_stickers", {{"guildId", guildId}, {"stickers", stickers}});
}

// A server's emoji given as "name,name" (empty: none), numbered from guildId * 100.
QJsonArray emojiList(qint64 guildId, const QString &names)
{
    QJsonArray list;
    // Raised before use, so the first id ends in 01: "zeta,alpha" on server 2 gives 201 and 202,
    // in the order written. The expected tokens in the tests depend on this.
    qint64 id = guildId * 100;
    for (const QString &name : names.split(u',', Qt::SkipEmptyParts))
        list.append(emoji(++id, guildId, name));
    return list;
}

// The text the grid holds for a server emoji made by emoji(), always the still, not animated,
// kind.
QString token(qint64 id, const QString &name)
{
    return customEmojiTokenText(name, QStringLiteral("%1").arg(id, 32, 16, QLatin1Char('0')),
                                false);
}

// Three servers in list order Alpha (1), Beta (2), Gamma (3).
void seedServers(Store &store)
{
    store.send(guildCreate(1, "Alpha", {channel(101, 1, "general")}, {member(1, "Ann")}));
    store.send(guildCreate(2, "Beta", {channel(201, 2, "talk")}, {member(1, "Ann")}));
    store.send(guildCreate(3, "Gamma", {channel(301, 3, "chat")}, {member(1, "Ann")}));
}

// The sections in order, from the header rows.
QStringList sectionKeys(const PickerGridModel &model)
{
    QStringList keys;
    for (const PickerRow &row : model.rows()) {
        if (row.header)
            keys.append(row.section);
    }
    return keys;
}

// The keys of the jump buttons in order: the server id as text for a server, the category name
// otherwise. They equal the section keys, so both lists can be compared with the same expectation.
QStringList jumpKeys(const EmojiPickerModel &model)
{
    QStringList keys;
    for (const PickerJump &jump : model.jumpList().rows())
        keys.append(jump.jumpKey);
    return keys;
}

// With no section given, the cells of the whole grid in reading order. Header rows carry no cells
// and add nothing.
QStringList cellsOf(const PickerGridModel &model, const QString &section = {})
{
    QStringList cells;
    for (const PickerRow &row : model.rows()) {
        if (section.isEmpty() || row.section == section) {
            for (const picker::Cell &cell : row.cells)
                cells.append(cell.emoji);
        }
    }
    return cells;
}

// The standard categories in the order they are shown. They follow the recent and server sections,
// so the tests append this list to what they expect.
const QStringList kCategories{"people", "nature",  "food",   "activity",
                              "travel", "objects", "symbols"};

} // namespace

class TestPickerModels : public QObject {
    Q_OBJECT

private slots:
    void sections_data()
    {
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QStringList>("emojiNames"); // per server Alpha, Beta, Gamma
        QTest::addColumn<qint64>("prefer");
        QTest::addColumn<QStringList>("expected"); // sections before the categories

        // The two QStringList columns hold the recent emoji and the names for Alpha, Beta and
        // Gamma by position; an empty name string gives that server no emoji.
        QTest::newRow("nothing used, no server emoji")
            << QStringList{} << QStringList{"", "", ""} << qint64(0) << QStringList{};
        QTest::newRow("recent first once something was used")
            << QStringList{"🔥", "😀"} << QStringList{"", "", ""} << qint64(0)
            << QStringList{"recent"};
        QTest::newRow("a server without emoji has no section")
            << QStringList{} << QStringList{"cat", "", "dog,fox"} << qint64(0)
            << QStringList{"1", "3"};
        // Gamma is preferred, yet Alpha stays ahead of it: the preference must not reorder the
        // sections.
        QTest::newRow("server-list order whatever server is preferred")
            << QStringList{"😀"} << QStringList{"cat", "", "dog"} << qint64(3)
            << QStringList{"recent", "1", "3"};
    }
    void sections()
    {
        QFETCH(QStringList, recent);
        QFETCH(QStringList, emojiNames);
        QFETCH(qint64, prefer);
        QFETCH(QStringList, expected);

        Store store;
        seedServers(store);
        // Position 0 belongs to server 1, hence the + 1 for both the event and the ids of its
        // emoji.
        for (int i = 0; i < emojiNames.size(); ++i)
            store.send(emojisEvent(i + 1, emojiList(i + 1, emojiNames.at(i))));
        store.prefs->setRecentEmoji(recent);

        EmojiPickerModel model;
        // Checks the model's signals and indexes for consistency while the test changes it, and
        // fails the test on a breach without any further call.
        QAbstractItemModelTester tester(&model);
        model.setPreferGuildId(prefer);
        model.setAppState(store.state.get());

        QCOMPARE(sectionKeys(model), expected + kCategories);
        // Jump buttons: servers with emoji and the categories; never the recent list.
        QStringList jumps = expected;
        jumps.removeAll(QStringLiteral("recent"));
        QCOMPARE(jumpKeys(model), jumps + kCategories);
        // Also holds with nothing used: there is then no recent section and both lists are empty.
        QCOMPARE(cellsOf(model, "recent"), recent);

        // Each jump leads to its own section's header, and shows that section's first entry.
        for (const PickerJump &jump : model.jumpList().rows()) {
            // The row after a header holds the section's first cells. This can be read without a
            // check because a section without entries is not shown.
            const PickerRow &header = model.rows().at(jump.row);
            QVERIFY(header.header);
            QCOMPARE(header.section, jump.jumpKey);
            QCOMPARE(jump.emoji, model.rows().at(jump.row + 1).cells.constFirst().emoji);
        }
    }

    void sectionContent()
    {
        Store store;
        seedServers(store);
        // The names are deliberately not in alphabetical order, so a model that sorted them would
        // fail the next check.
        store.send(emojisEvent(2, emojiList(2, "zeta,alpha")));
        EmojiPickerModel model;
        model.setColumns(9);
        model.setAppState(store.state.get());

        // The server's own order, headed by its name upper-cased; its jump tooltip as named.
        QCOMPARE(cellsOf(model, "2"), (QStringList{token(201, "zeta"), token(202, "alpha")}));
        // Beta is the one server with emoji here, so its button comes first in the jump list.
        const int header = model.jumpList().rows().constFirst().row;
        QCOMPARE(model.rows().at(header).title, QStringLiteral("BETA"));
        QCOMPARE(model.jumpList().rows().constFirst().tooltip, QStringLiteral("Beta"));
        QCOMPARE(model.jumpList().rows().constFirst().size, 15.0);
        QVERIFY(model.jumpList().rows().constFirst().custom); // drawn as the image
        QCOMPARE(model.jumpList().rows().constFirst().fileId,
                 QStringLiteral("%1").arg(201, 32, 16, QLatin1Char('0')));
        // The last button belongs to a category. It is drawn as text, not as an image, and at 18
        // instead of the 15 used for server emoji.
        QVERIFY(!model.jumpList().rows().last().custom);
        QCOMPARE(model.jumpList().rows().last().size, 18.0);

        // Every table entry once, in table order, rows of at most the given columns.
        QStringList table;
        // The expected order comes from the table itself, so adding entries to it does not break
        // this check; the row count for people below is a fixed number and would need adjusting.
        for (const EmojiInfo &info : emojiTable())
            table.append(info.emoji);
        QStringList shown;
        for (const QString &key : kCategories)
            shown += cellsOf(model, key);
        QCOMPARE(shown, table);
        for (const PickerRow &row : model.rows())
            QVERIFY(row.header ? row.cells.isEmpty() : row.cells.size() <= 9);
        // people: 161 entries in 18 rows of 9 (the last with 8).
        int peopleRows = 0;
        for (const PickerRow &row : model.rows())
            peopleRows += !row.header && row.section == QStringLiteral("people");
        // 17 full rows hold 153 entries and the last row takes the remaining 8.
        QCOMPARE(peopleRows, 18);
    }

    void results_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("custom"); // the custom part, in order

        // "Smirk" has id 101 on server 1 and "smile_cat" 301 on server 3: the match ignores case,
        // and results follow the server list.
        QTest::newRow("custom first, over all servers")
            << "smi" << QStringList{token(101, "Smirk"), token(301, "smile_cat")};
        QTest::newRow("any case, trimmed")
            << "  SMI " << QStringList{token(101, "Smirk"), token(301, "smile_cat")};
        QTest::newRow("substring of a custom name")
            << "cat" << QStringList{token(301, "smile_cat")};
        // Standard emoji do match here, which separates having no custom match from the next row,
        // where nothing is found at all.
        QTest::newRow("no custom match") << "joy" << QStringList{};
        QTest::newRow("nothing at all") << "qqqzzz" << QStringList{};
    }
    void results()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, custom);

        Store store;
        seedServers(store);
        store.send(emojisEvent(1, emojiList(1, "Smirk")));
        // "party" matches none of the queries, so it shows that a server's other emoji stay out of
        // the results.
        store.send(emojisEvent(3, emojiList(3, "smile_cat,party")));
        EmojiPickerModel model;
        QAbstractItemModelTester tester(&model);
        // Preferring a server changes nothing in the search.
        model.setPreferGuildId(3);
        model.setAppState(store.state.get());
        model.setQuery(query);

        // Custom matches come first, then the standard search in its own order, asked for at most
        // 120 entries. The model has to trim the query itself, while the test trims it for
        // searchEmoji().
        QStringList expected = custom;
        for (const EmojiInfo &info : searchEmoji(query.trimmed(), 120))
            expected.append(info.emoji);
        QCOMPARE(cellsOf(model), expected);
        QVERIFY(sectionKeys(model).isEmpty()); // one grid, no headers
        QVERIFY(jumpKeys(model).isEmpty());
        QCOMPARE(model.noResults(), expected.isEmpty());
        // value(0) gives an empty string for an empty list, so the same line covers the query
        // without results.
        QCOMPARE(model.firstResult(), expected.value(0));
        QCOMPARE(model.query(), query.trimmed());

        // Enter picks the first result and records it; with none it does nothing.
        QCOMPARE(model.chooseFirst(), expected.value(0));
        // The store started with no recent emoji, so exactly the chosen one is there, or nothing
        // when there was no result.
        QCOMPARE(store.prefs->recentEmoji(),
                 expected.isEmpty() ? QStringList{} : QStringList{expected.constFirst()});
    }

    void blankQueryShowsSections()
    {
        EmojiPickerModel model;
        model.setQuery(QStringLiteral("   "));
        QCOMPARE(model.query(), QString());
        QVERIFY(!model.noResults());
        QCOMPARE(sectionKeys(model), kCategories);
        // The grid is full of emoji, yet none of them is a search result, so Enter must not pick
        // one.
        QCOMPARE(model.firstResult(), QString());
        QCOMPARE(model.chooseFirst(), QString());
    }

    void footer_data()
    {
        QTest::addColumn<picker::Cell>("cell");
        QTest::addColumn<QString>("expected");

        QTest::newRow("standard: emoji, two spaces, first shortcode")
            << picker::tableCell(
                   *std::find_if(emojiTable().cbegin(), emojiTable().cend(),
                                 [](const EmojiInfo &e) { return e.emoji == QStringLiteral("😄"); }))
            << QStringLiteral("😄  :smile:");
        QTest::newRow("custom: its name")
            << picker::guildEmojiCell(GuildEmoji{7, "party_parrot", "ab", true})
            << QStringLiteral(":party_parrot:");
        // Recent entries are kept as bare text without a name, so their footer is empty. The model
        // takes that as a sign to leave the footer as it is.
        QTest::newRow("recent: none") << picker::recentCell(QStringLiteral("😄")) << QString();
    }
    void footer()
    {
        QFETCH(picker::Cell, cell);
        QFETCH(QString, expected);
        QCOMPARE(picker::footerFor(cell), expected);
    }

    void footerKeepsLastNamedHover()
    {
        Store store;
        seedServers(store);
        store.send(emojisEvent(1, emojiList(1, "Smirk")));
        store.prefs->setRecentEmoji({QStringLiteral("😂")});
        EmojiPickerModel model;
        model.setAppState(store.state.get());
        QCOMPARE(model.footer(), picker::kFooterHint);

        // The rows are: 0 the recent header, 1 the recent emoji, 2 Alpha's header, 3 Alpha's
        // emoji.
        QSignalSpy changed(&model, &EmojiPickerModel::footerChanged);
        model.hover(1, 0); // the recent 😂: no shortcode, the hint stays
        QCOMPARE(model.footer(), picker::kFooterHint);
        model.hover(3, 0); // Alpha's Smirk
        QCOMPARE(model.footer(), QStringLiteral(":Smirk:"));
        model.hover(1, 0);
        QCOMPARE(model.footer(), QStringLiteral(":Smirk:"));
        model.hover(99999, 0); // nothing there
        // The row exists but holds a single emoji, so column 5 is outside it and is ignored like
        // the row that does not exist.
        model.hover(3, 5);
        QCOMPARE(model.footer(), QStringLiteral(":Smirk:"));
        // Of the five hovers one changed the text, and the signal must not fire for the others.
        QCOMPARE(changed.count(), 1);
    }

    void choosingRecordsRecent()
    {
        Store store;
        seedServers(store);
        EmojiPickerModel model;
        QAbstractItemModelTester tester(&model);
        model.setAppState(store.state.get());
        QVERIFY(!sectionKeys(model).contains(QStringLiteral("recent")));

        // 25 different emoji from the table, chosen where the grid shows them.
        const QList<EmojiInfo> &table = emojiTable();
        QStringList chosen;
        // Steps of 7 give distinct entries, from index 0 to 168, beyond the 161 entries of people
        // and so into the next category.
        for (int i = 0; i < 25; ++i) {
            const QString text = table.at(i * 7).emoji;
            int row = -1;
            int column = -1;
            // The position is searched anew for each emoji, because choosing adds and lengthens
            // the recent section and so moves the rows below it.
            for (int r = 0; r < model.rows().size() && row < 0; ++r) {
                const PickerRow &line = model.rows().at(r);
                // Skipped so that the emoji is chosen from its category, even if it is already
                // listed as recent.
                if (line.section == QStringLiteral("recent"))
                    continue;
                for (int c = 0; c < line.cells.size(); ++c) {
                    if (line.cells.at(c).emoji == text) {
                        row = r;
                        column = c;
                    }
                }
            }
            QVERIFY(row >= 0);
            QCOMPARE(model.choose(row, column), text);
            chosen.prepend(text);
        }
        // The newest is first and 24 are kept, so of 25 choices the first one, table entry 0,
        // falls off the end.
        const QStringList expected = chosen.mid(0, 24);
        QCOMPARE(store.prefs->recentEmoji(), expected);
        QCOMPARE(cellsOf(model, "recent"), expected);
        QVERIFY(!cellsOf(model, "recent").contains(table.at(0).emoji)); // the oldest dropped
        QCOMPARE(sectionKeys(model).constFirst(), QStringLiteral("recent"));

        // Choosing one again moves it to the front without a copy.
        QCOMPARE(model.choose(1, 3), expected.at(3));
        QStringList again = expected;
        again.move(3, 0);
        QCOMPARE(cellsOf(model, "recent"), again);
    }

    void chosenCustomEmojiComesBackAsImage()
    {
        Store store;
        seedServers(store);
        store.send(emojisEvent(2, emojiList(2, "wave")));
        EmojiPickerModel model;
        model.setAppState(store.state.get());
        const int header = model.jumpList().rows().constFirst().row;
        // The row below Beta's header holds its first emoji. Choosing it adds a recent section on
        // top, so the header number is out of date after this line.
        QCOMPARE(model.choose(header + 1, 0), token(201, "wave"));

        // The recent list stores plain text, so the cell's image has to be recovered from the
        // token: the file id comes out of it again.
        const picker::Cell recent = model.rows().at(1).cells.constFirst();
        QCOMPARE(recent.emoji, token(201, "wave"));
        QVERIFY(recent.custom);
        QCOMPARE(recent.fileId, QStringLiteral("%1").arg(201, 32, 16, QLatin1Char('0')));
        QVERIFY(recent.name.isEmpty()); // recent entries carry no shortcode
    }

    void storeChangesPatchRows()
    {
        Store store;
        seedServers(store);
        store.send(emojisEvent(1, emojiList(1, "a1,a2,a3")));
        store.send(emojisEvent(3, emojiList(3, "c1")));
        EmojiPickerModel model;
        QAbstractItemModelTester tester(&model);
        model.setColumns(2);
        model.setAppState(store.state.get());
        // Taken after the store is attached, so building the grid the first time does not count.
        // The final check then proves that the changes below were applied as patches.
        const int rebuilds = model.rebuilds();
        const QList<PickerRow> before = model.rows();
        // Alpha: header 0, rows 1-2; Gamma: header 3, row 4; the categories after.
        QCOMPARE(sectionKeys(model).mid(0, 2), (QStringList{"1", "3"}));

        // Records the models' signals as short texts: "data 2-2" for a changed row, "+3-4" for
        // inserted rows and "-0-2" for removed ones.
        RowSignals rows(model);
        RowSignals jumps(*model.jumps());

        // A message marks the server unread: nothing the picker shows.
        store.send(message(500, 101));
        model.flush();
        QCOMPARE(rows.seen, QStringList{});

        // Alpha gains a fourth emoji: its second row changes, nothing else.
        store.send(emojisEvent(1, emojiList(1, "a1,a2,a3,a4")));
        model.flush();
        QCOMPARE(rows.seen, QStringList{"data 2-2"});
        QCOMPARE(jumps.seen, QStringList{});
        QCOMPARE(cellsOf(model, "1").size(), 4);

        // Beta gets emoji: its section appears between the others, with a jump button.
        rows.seen.clear();
        // Beta's header and its one row land at 3 and 4, between Alpha and Gamma, and push Gamma
        // to 5 and 6.
        store.send(emojisEvent(2, emojiList(2, "b1")));
        model.flush();
        QCOMPARE(rows.seen, QStringList{"+3-4"});
        QCOMPARE(jumpKeys(model).mid(0, 3), (QStringList{"1", "2", "3"}));

        // Alpha's emoji all go: its rows leave; Gamma's rows are the same rows as before.
        rows.seen.clear();
        // Alpha's header and two rows go, so Beta moves up to 0 and 1 and Gamma to 2 and 3.
        // Gamma's rows are compared with the copies taken at 3 and 4 before any change.
        store.send(emojisEvent(1, {}));
        model.flush();
        QCOMPARE(rows.seen, QStringList{"-0-2"});
        QCOMPARE(jumpKeys(model).mid(0, 2), (QStringList{"2", "3"}));
        QCOMPARE(model.rows().at(2), before.at(3));
        QCOMPARE(model.rows().at(3), before.at(4));

        QCOMPARE(model.rebuilds(), rebuilds);
        QVERIFY(!rows.seen.contains(QStringLiteral("reset")));
    }

    void columnsFollowWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("maxCell");
        QTest::addColumn<int>("columns");

        // The count is rounded up so that a cell is never wider than the maximum: 344 / 40 is 8.6,
        // which gives 9 columns. With 404 / 100 it is 5, not 4.
        QTest::newRow("the emoji panel") << 344.0 << 40.0 << 9;
        QTest::newRow("exactly whole cells") << 320.0 << 40.0 << 8;
        // At least one column remains even for a width of 0, so later divisions by the column
        // count stay valid.
        QTest::newRow("narrower than a cell") << 25.0 << 40.0 << 1;
        QTest::newRow("not laid out") << 0.0 << 40.0 << 1;
        QTest::newRow("the sticker panel") << 404.0 << 100.0 << 5;
    }
    void columnsFollowWidth()
    {
        QFETCH(double, width);
        QFETCH(double, maxCell);
        QFETCH(int, columns);
        QCOMPARE(picker::columnsFor(width, maxCell), columns);
    }

    void gridFollowsViewWidth()
    {
        EmojiPickerModel model;
        QSignalSpy changed(&model, &PickerGridModel::columnsChanged);
        // A view reports width 0 before its first layout. Taking that seriously would squeeze the
        // grid into one column and rebuild it right after.
        model.setViewWidth(0); // not laid out: the columns stay
        QCOMPARE(model.columns(), 9);
        QCOMPARE(changed.count(), 0);
        model.setViewWidth(1600);
        QCOMPARE(model.columns(), 40);
        QCOMPARE(model.cellSize(), 40.0);
        int rows = 0;
        for (const PickerRow &row : model.rows())
            rows += !row.header && row.section == QStringLiteral("people");
        // 161 entries at 40 a row fill four rows and leave one entry for a fifth.
        QCOMPARE(rows, 5); // 161 entries
        // The sections now take fewer rows, so the jump targets must have moved with their
        // headers.
        for (const PickerJump &jump : model.jumpList().rows())
            QVERIFY(model.rows().at(jump.row).header);

        StickerPickerModel stickers;
        stickers.setViewWidth(404);
        QCOMPARE(stickers.columns(), 5);
        QCOMPARE(stickers.cellSize(), 404.0 / 5);
    }

    void stickers()
    {
        Store store;
        seedServers(store);
        StickerPickerModel model;
        QAbstractItemModelTester tester(&model);
        model.setColumns(3);
        model.setAppState(store.state.get());
        QVERIFY(model.empty());
        QCOMPARE(model.count(), 0);

        QSignalSpy empty(&model, &StickerPickerModel::emptyChanged);
        // Gamma's stickers are sent before Alpha's, so the order checked below cannot simply be
        // the order of arrival.
        store.send(stickersEvent(3, {sticker(31, 3, "wow"), sticker(32, 3, "yay")}));
        store.send(stickersEvent(1, {sticker(11, 1, "hi")}));
        store.send(emojisEvent(2, emojiList(2, "only_emoji")));
        model.flush();
        QVERIFY(!model.empty());
        // The number of signals is left open, since the three events may be applied together or
        // one by one.
        QVERIFY(empty.count() >= 1);
        // Server-list order; a server with emoji but no stickers has no section.
        QCOMPARE(sectionKeys(model), (QStringList{"1", "3"}));
        QCOMPARE(model.rows().at(0).title, QStringLiteral("ALPHA"));

        // Rows 0 and 1 are Alpha's header and sticker, 2 is Gamma's header and 3 its two stickers,
        // so column 1 is "yay".
        const QVariantMap chosen = model.sticker(3, 1);
        QCOMPARE(chosen.value("id").toLongLong(), 32);
        QCOMPARE(chosen.value("name").toString(), QStringLiteral("yay"));
        QCOMPARE(chosen.value("fileId").toString(),
                 QStringLiteral("%1").arg(32, 32, 16, QLatin1Char('f')));
        QCOMPARE(chosen.value("animated").toBool(), false);
        QVERIFY(model.sticker(0, 0).isEmpty()); // a header
        // Three columns fit but Gamma has two stickers, so this place is blank and gives an empty
        // map.
        QVERIFY(model.sticker(3, 2).isEmpty());

        store.send(stickersEvent(1, {}));
        store.send(stickersEvent(3, {}));
        model.flush();
        QVERIFY(model.empty());
    }

    void withoutStore()
    {
        EmojiPickerModel emoji;
        QCOMPARE(sectionKeys(emoji), kCategories);
        // Without a store there is no recent list to write to, but choosing still returns the
        // emoji.
        QCOMPARE(emoji.choose(1, 0), emojiTable().constFirst().emoji);
        StickerPickerModel stickers;
        QVERIFY(stickers.empty());

        // A store going away leaves the table.
        auto store = std::make_unique<Store>();
        seedServers(*store);
        store->send(emojisEvent(1, emojiList(1, "a")));
        emoji.setAppState(store->state.get());
        QCOMPARE(sectionKeys(emoji).constFirst(), QStringLiteral("1"));
        store.reset();
        // Setting a query and clearing it makes the model work out its rows twice after the store
        // is gone. A pointer still kept to the store would be used here.
        emoji.setQuery(QStringLiteral("a"));
        emoji.setQuery(QString());
        QCOMPARE(sectionKeys(emoji), kCategories);
    }
};

// The .moc file is included after this because the test class, which has Q_OBJECT, is defined in
// this source file.
QTEST_MAIN(TestPickerModels)
#include "tst_picker_models.moc"
