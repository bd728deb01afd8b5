/*
 * Checks the list arithmetic behind moving channels and categories, and the extraction of an
 * invite code from typed text. Rows that need a guild build the same small one afresh, so no move
 * sees the result of an earlier one. Placing a channel changes the guild in place and also returns
 * the entries to send, so one call is checked from both sides; reordering categories returns a new
 * list instead. Channels are flattened to short strings, which lets a whole layout be compared at
 * once.
 */
#include "state/app_state.h"

#include <QTest>

using namespace orvell;

namespace {

// Category 10 holds text 1 and 2 and voice 3; category 20 holds text 4; text 5 and voice 6 have
// no category.
Guild layout()
{
    Guild guild;
    guild.id = 1;
    // Category 30 gets no channels, so that a move into an empty category can be tried.
    guild.categories = {{10, "А", 0}, {20, "Б", 1}, {30, "В", 2}};
    const auto add = [&](qint64 id, ChannelKind kind, std::optional<qint64> category, int pos) {
        auto channel = std::make_shared<Channel>();
        channel->id = id;
        channel->guildId = 1;
        channel->kind = kind;
        channel->categoryId = category;
        channel->position = pos;
        // The channel list is absent until something creates it, so the first add has to make it
        // before appending.
        if (!guild.channels)
            guild.channels.emplace();
        guild.channels->append(channel);
    };
    // Positions count separately for each kind within a category: text 1 and voice 3 both hold
    // position 0 in category 10.
    add(1, ChannelKind::text, 10, 0);
    add(2, ChannelKind::text, 10, 1);
    add(3, ChannelKind::voice, 10, 0);
    add(4, ChannelKind::text, 20, 0);
    add(5, ChannelKind::text, std::nullopt, 0);
    add(6, ChannelKind::voice, std::nullopt, 0);
    return guild;
}

// "id:category:position" for every channel, in id order.
QStringList placesOf(const Guild &guild)
{
    QStringList places;
    // Bound to the ids layout() creates. Each must still be found after a move, because the
    // pointer is used without a check.
    for (qint64 id = 1; id <= 6; ++id) {
        const ChannelPtr c = guild.channel(id);
        places << QStringLiteral("%1:%2:%3")
                      .arg(id)
                      .arg(c->categoryId ? QString::number(*c->categoryId) : QStringLiteral("-"))
                      .arg(c->position);
    }
    return places;
}

// Keeps the order of the request itself, unlike placesOf(), so the rows also pin down the order in
// which entries are sent.
QStringList bodyOf(const QList<LayoutChannel> &body)
{
    QStringList items;
    for (const LayoutChannel &item : body)
        items << QStringLiteral("%1:%2:%3")
                     .arg(item.id)
                     .arg(item.categoryId ? QString::number(*item.categoryId) : QStringLiteral("-"))
                     .arg(item.position);
    return items;
}

} // namespace

// The local half of dragging channels and categories: who gets which position, and what the
// layout request carries.
class TestLayoutMoves : public QObject {
    Q_OBJECT

private slots:
    void placeChannel_data()
    {
        // Ids in the rows are written as 2LL because the value's type has to match the column's
        // qint64 exactly.
        QTest::addColumn<qint64>("channel");
        QTest::addColumn<std::optional<qint64>>("category");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("body");
        QTest::addColumn<QStringList>("places");
        QTest::newRow("up within its category")
            << 2LL << std::optional<qint64>(10) << 0 << QStringList{"2:10:0", "1:10:1"}
            << QStringList{"1:10:1", "2:10:0", "3:10:0", "4:20:0", "5:-:0", "6:-:0"};
        QTest::newRow("index past the end goes last among text; voice keeps its place")
            << 1LL << std::optional<qint64>(10) << 99 << QStringList{"2:10:0", "1:10:1"}
            << QStringList{"1:10:1", "2:10:0", "3:10:0", "4:20:0", "5:-:0", "6:-:0"};
        // The request lists the channels of the target group only. Text 4 is pushed from 0 to 1,
        // while text 2 keeps position 1 in the old category: the gap left behind is not closed.
        QTest::newRow("into another category")
            << 1LL << std::optional<qint64>(20) << 0 << QStringList{"1:20:0", "4:20:1"}
            << QStringList{"1:20:0", "2:10:1", "3:10:0", "4:20:1", "5:-:0", "6:-:0"};
        QTest::newRow("voice out of its category, among voice only")
            << 3LL << std::optional<qint64>() << 5 << QStringList{"6:-:0", "3:-:1"}
            << QStringList{"1:10:0", "2:10:1", "3:-:1", "4:20:0", "5:-:0", "6:-:0"};
        // A negative index counts as 0, just as one past the end counts as last.
        QTest::newRow("into an empty category, negative index")
            << 5LL << std::optional<qint64>(30) << -3 << QStringList{"5:30:0"}
            << QStringList{"1:10:0", "2:10:1", "3:10:0", "4:20:0", "5:30:0", "6:-:0"};
    }
    void placeChannel()
    {
        QFETCH(qint64, channel);
        QFETCH(std::optional<qint64>, category);
        QFETCH(int, index);
        QFETCH(QStringList, body);
        QFETCH(QStringList, places);
        Guild guild = layout();
        const ChannelPtr moved = guild.channel(channel);
        // This comparison makes the move, so it must run before placesOf() reads the changed
        // guild.
        QCOMPARE(bodyOf(ChannelActions::placeChannel(guild, *moved, category, index)), body);
        QCOMPARE(placesOf(guild), places);
    }

    void reorderCategories_data()
    {
        QTest::addColumn<qint64>("category");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<qint64>>("order");
        // The index applies to the list without the moved category: taking 10 out leaves 20, 30,
        // and inserting at 2 puts it last.
        QTest::newRow("first to last") << 10LL << 2 << QList<qint64>{20, 30, 10};
        QTest::newRow("last to first") << 30LL << 0 << QList<qint64>{30, 10, 20};
        QTest::newRow("clamped high") << 10LL << 99 << QList<qint64>{20, 30, 10};
        QTest::newRow("clamped low") << 20LL << -1 << QList<qint64>{20, 10, 30};
        // An id that isn't in the list must leave the order as it was.
        QTest::newRow("unknown category") << 99LL << 0 << QList<qint64>{10, 20, 30};
    }
    void reorderCategories()
    {
        QFETCH(qint64, category);
        QFETCH(int, index);
        QFETCH(QList<qint64>, order);
        const QList<Category> result =
            ChannelActions::reorderCategories(layout().categories, category, index);
        QList<qint64> ids;
        for (qsizetype i = 0; i < result.size(); ++i) {
            ids << result[i].id;
            // Positions are renumbered from 0 in list order, so category 10 moved to the end must
            // carry position 2.
            QCOMPARE(result[i].position, int(i));
        }
        QCOMPARE(ids, order);
    }

    void inviteCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        // Surrounding blanks are dropped and what follows the last slash is the code; an empty
        // result means there was none.
        QTest::newRow("bare code") << " orvell "
                                   << "orvell";
        QTest::newRow("pasted link") << "https://chat.example/invite/AbC123"
                                     << "AbC123";
        QTest::newRow("trailing slash leaves nothing") << "https://chat.example/invite/"
                                                       << "";
        QTest::newRow("blanks") << "   "
                                << "";
    }
    void inviteCode()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(GuildActions::inviteCode(text), code);
    }
};

// Nothing here draws, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestLayoutMoves)
#include "tst_layout_moves.moc"
