// The keyboard shortcuts: the server and channel steps, and the table the help lists.
#include "store_fixture.h"
#include "switcher_model.h"
#include "switcher_rules.h"

#include <QTest>

using namespace orvell;
using namespace orvell::switcher;

namespace {

// Makes a channel of guild 1 named after its id. The caller can still change it through the
// returned pointer, as fixture() does to give the thread its parent.
ChannelPtr channel(qint64 id, ChannelKind kind, std::optional<qint64> category, int position)
{
    auto c = std::make_shared<Channel>();
    c->id = id;
    c->guildId = 1;
    c->name = QString::number(id);
    c->kind = kind;
    c->categoryId = category;
    c->position = position;
    return c;
}

// Categories 100 then 200 (by the server's order). Uncategorised: 4 (position 0), 1 and 3
// (both position 5: by id), voice 2. Category 100: 12 (position 0), 11 (position 1). Category
// 200: 21, its thread 22, voice 23. The list is deliberately out of order.
// The channel step's order: 4, 1, 3, 12, 11, 21.
Guild fixture()
{
    Guild guild;
    guild.id = 1;
    guild.categories = {Category{100, QStringLiteral("Игры"), 0},
                        Category{200, QStringLiteral("Учёба"), 1}};
    QList<ChannelPtr> list;
    // Channels 3 and 1 share position 5 and 3 is added first, so only the tie-break by id puts 1
    // ahead. Channel 12 goes before 11 by position, against the order of their ids.
    list << channel(21, ChannelKind::text, 200, 0) << channel(3, ChannelKind::text, std::nullopt, 5)
         << channel(2, ChannelKind::voice, std::nullopt, 0)
         << channel(11, ChannelKind::text, 100, 1) << channel(1, ChannelKind::text, std::nullopt, 5)
         << channel(12, ChannelKind::text, 100, 0) << channel(4, ChannelKind::text, std::nullopt, 0)
         << channel(23, ChannelKind::voice, 200, 1);
    // The thread shares the category and position of its parent 21, so it has to be left out of
    // the steps for being a thread.
    ChannelPtr thread = channel(22, ChannelKind::thread, 200, 0);
    thread->parentId = 21;
    list << thread;
    guild.channels = list;
    return guild;
}

} // namespace

class TestShortcutRules : public QObject {
    Q_OBJECT

private slots:
    void guildStep_data()
    {
        QTest::addColumn<QList<qint64>>("guilds");
        QTest::addColumn<qint64>("selected"); // 0: home
        QTest::addColumn<int>("step");
        QTest::addColumn<qint64>("expected");

        // Home is one more stop in the ring: home, 11, 12, 13 and back to home. A step of 1 goes
        // down, -1 goes up.
        const QList<qint64> three{11, 12, 13};
        QTest::newRow("down from home: first server") << three << 0ll << 1 << 11ll;
        QTest::newRow("up from home: last server") << three << 0ll << -1 << 13ll;
        QTest::newRow("down from the last: home") << three << 13ll << 1 << 0ll;
        QTest::newRow("up from the first: home") << three << 11ll << -1 << 0ll;
        QTest::newRow("down in the middle") << three << 12ll << 1 << 13ll;
        QTest::newRow("unknown selection counts as home") << three << 99ll << 1 << 11ll;
        // Home is the only stop in the ring here, so a step leads back to it.
        QTest::newRow("no servers: home stays") << QList<qint64>{} << 0ll << -1 << 0ll;
    }
    void guildStep()
    {
        QFETCH(QList<qint64>, guilds);
        QFETCH(qint64, selected);
        QFETCH(int, step);
        QFETCH(qint64, expected);
        // The data's 0 becomes an empty optional, the usual form of home.
        QCOMPARE(
            guildAfterStep(guilds, selected ? std::optional<qint64>(selected) : std::nullopt, step),
            expected);
        // Home may also be named by its id.
        if (selected == 0)
            QCOMPARE(guildAfterStep(guilds, 0, step), expected);
    }

    void stepChannelsInSidebarOrder()
    {
        // Ids are enough to check both the order and what is left out: voice 2 and 23 and thread
        // 22 must not appear.
        QList<qint64> ids;
        for (const ChannelPtr &c : stepChannels(fixture()))
            ids.append(c->id);
        QCOMPARE(ids, (QList<qint64>{4, 1, 3, 12, 11, 21}));
    }

    void channelStep_data()
    {
        QTest::addColumn<qint64>("selected"); // 0: none
        QTest::addColumn<int>("step");
        QTest::addColumn<qint64>("expected");

        // The ring is 4, 1, 3, 12, 11, 21 and, unlike that of the servers, has no extra stop
        // between its ends: 21 steps straight to 4.
        QTest::newRow("down from the last category's last: first uncategorised")
            << 21ll << 1 << 4ll;
        QTest::newRow("up from the first: last") << 4ll << -1 << 21ll;
        // Channel 3 is the last one without a category and 12 the first of category 100.
        QTest::newRow("down across a category") << 3ll << 1 << 12ll;
        QTest::newRow("up") << 11ll << -1 << 12ll;
        // With no place in the ring to start from, a step down enters at the front and a step up
        // at the end.
        QTest::newRow("nothing selected, down: first") << 0ll << 1 << 4ll;
        QTest::newRow("nothing selected, up: last") << 0ll << -1 << 21ll;
        // Threads and voice channels can be selected but are not in the ring, so the step goes as
        // if nothing were selected.
        QTest::newRow("thread selected counts as none") << 22ll << 1 << 4ll;
        QTest::newRow("voice selected counts as none") << 23ll << -1 << 21ll;
    }
    void channelStep()
    {
        QFETCH(qint64, selected);
        QFETCH(int, step);
        QFETCH(qint64, expected);
        const ChannelPtr next = channelAfterStep(
            fixture(), selected ? std::optional<qint64>(selected) : std::nullopt, step);
        // A null result ends the test here, before the id is read from it.
        QVERIFY(next);
        QCOMPARE(next->id, expected);
    }

    void channelStepWithoutTextChannels_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::newRow("channels not loaded") << false;
        QTest::newRow("only voice") << true;
    }
    void channelStepWithoutTextChannels()
    {
        QFETCH(bool, loaded);
        // In the first row guild.channels stays unset, in the second it is a list without text
        // channels. Both must give no step.
        Guild guild;
        guild.id = 1;
        if (loaded)
            guild.channels = QList<ChannelPtr>{channel(2, ChannelKind::voice, std::nullopt, 0)};
        QVERIFY(stepChannels(guild).isEmpty());
        QCOMPARE(channelAfterStep(guild, std::nullopt, 1), nullptr);
        // Channel 2 is a voice channel in one row and unknown in the other; neither gives a place
        // to step from.
        QCOMPARE(channelAfterStep(guild, 2, -1), nullptr);
    }

    // The steps through the store: "Alpha" (rules; category: general, random; voice lounge)
    // and "Beta".
    void navigatorMovesTheSelection()
    {
        test::Store store;
        store.seed();
        // Works on the store's state through a plain pointer, so it is declared after the store
        // and destroyed before it.
        KeyNavigator keys;
        keys.setState(store.state.get());
        // Reads the selection afresh on each call; 0 stands for home.
        const auto guildId = [&] {
            const GuildPtr g = store.state->selectedGuild();
            return g ? g->id : 0;
        };
        // Gives 0 when no channel is selected.
        const auto channelId = [&] {
            const ChannelPtr c = store.state->selectedChannel();
            return c ? c->id : 0;
        };

        store.state->selectHome();
        keys.moveChannel(1); // home has no channels to step through
        QCOMPARE(guildId(), 0);
        // The ring is home, 1 (Alpha), 2 (Beta). Up from home gives Beta, a step down leads home
        // again, and one more gives Alpha.
        keys.moveGuild(-1);
        QCOMPARE(guildId(), 2);
        keys.moveGuild(1);
        QCOMPARE(guildId(), 0);
        keys.moveGuild(1);
        QCOMPARE(guildId(), 1);

        // Starts in the middle. Alpha's steps are 100, 101, 102 with the voice channel skipped, so
        // 102 wraps to 100 and a step up from there goes back to 102.
        store.state->selectChannel(*store.state->channelById(101));
        keys.moveChannel(1);
        QCOMPARE(channelId(), 102);
        keys.moveChannel(1);
        QCOMPARE(channelId(), 100);
        keys.moveChannel(-1);
        QCOMPARE(channelId(), 102);
        // Wrapping stays inside the server: it does not move on to Beta.
        QCOMPARE(guildId(), 1);
    }

    void table_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("description");

        // The expected table in full and in display order, so a changed text or a swapped row in
        // the model has to be changed here too.
        const QList<std::pair<const char *, const char *>> rows{
            {"Ctrl + K", "Быстрый переход к каналу, серверу или беседе"},
            {"Alt + ↑ / ↓", "Предыдущий / следующий канал"},
            {"Ctrl + Alt + ↑ / ↓", "Предыдущий / следующий сервер"},
            {"Ctrl + Shift + M", "Включить / выключить микрофон"},
            {"Ctrl + Shift + D", "Включить / выключить звук"},
            {"Ctrl + ,", "Настройки"},
            {"Ctrl + /", "Список горячих клавиш"},
            {"↑ в пустом поле ввода", "Изменить своё последнее сообщение"},
            {"Esc", "Отменить ответ или редактирование, закрыть окно"},
            {"Shift + Enter", "Новая строка в сообщении"},
            {"Shift + клик по корзине", "Удалить сообщение без подтверждения"}};
        // Rows are named by number. The texts are kept as UTF-8 bytes and converted explicitly.
        for (int i = 0; i < rows.size(); ++i)
            QTest::addRow("%d", i)
                << i << QString::fromUtf8(rows.at(i).first) << QString::fromUtf8(rows.at(i).second);
    }
    void table()
    {
        QFETCH(int, row);
        QFETCH(QString, keys);
        QFETCH(QString, description);
        ShortcutTableModel model;
        // Without the count, an extra entry at the end would go unnoticed, as no data row asks for
        // it.
        QCOMPARE(model.rowCount(), 11);
        const QModelIndex at = model.index(row);
        // Roles are looked up by name, the way a QML view finds them, so their numbers may change
        // freely.
        QCOMPARE(at.data(model.roleNames().key("keys")).toString(), keys);
        QCOMPARE(at.data(model.roleNames().key("description")).toString(), description);
    }
};

QTEST_GUILESS_MAIN(TestShortcutRules)
#include "tst_shortcut_rules.moc"
