// The quick switcher: which places it offers and in what order, what a query keeps, the
// twelve-row cut, the highlight, and what choosing a row does to the store.
#include "store_fixture.h"
#include "switcher_model.h"
#include "switcher_rules.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace orvell;
using namespace orvell::switcher;

// Registers the enums with the meta-type system so that they can be columns of a test table and be
// read back with QFETCH. The macro has to stand at global scope, hence the full names.
Q_DECLARE_METATYPE(orvell::switcher::Picture)
Q_DECLARE_METATYPE(orvell::switcher::Action)

namespace {

// The id of the user at the keyboard. The fixtures list this user among the members of each
// conversation, and buildTargets() gets the id to tell them from the others.
constexpr qint64 kMe = 1;

Member person(qint64 id, const QString &name)
{
    Member m;
    m.user.id = id;
    m.user.displayName = name;
    return m;
}

// An empty name stands for an unnamed conversation, whose title then has to come from its members.
ChannelPtr conversation(qint64 id, ChannelKind kind, const QList<Member> &members,
                        const QString &name = {})
{
    auto c = std::make_shared<Channel>();
    c->id = id;
    c->kind = kind;
    c->name = name;
    c->dmMembers = members;
    return c;
}

ChannelPtr channel(qint64 id, qint64 guildId, const QString &name,
                   ChannelKind kind = ChannelKind::text)
{
    auto c = std::make_shared<Channel>();
    c->id = id;
    c->guildId = guildId;
    c->name = name;
    c->kind = kind;
    return c;
}

// No value for the channels means that they are not loaded, which differs from a loaded server
// with an empty list.
GuildPtr guild(qint64 id, const QString &name, std::optional<QList<ChannelPtr>> channels)
{
    auto g = std::make_shared<Guild>();
    g->id = id;
    g->name = name;
    g->channels = std::move(channels);
    return g;
}

// The status decides whether a person is offered at all: "friend" is, "incoming" is a request
// still waiting and is not.
Friend friendOf(qint64 id, const QString &name, const QString &status = QStringLiteral("friend"))
{
    Friend f;
    f.user = person(id, name).user;
    f.status = status;
    return f;
}

// A one-to-one conversation with Eve, a named group, an unnamed group, a conversation with
// only the user; "Alpha" with channels (listed out of position order on purpose: the switcher
// keeps the list's order) and "Beta" not loaded; friends Eve (has a conversation), Gus, and a
// pending request from Fay.
QList<Target> fixture()
{
    // Sums up to eleven targets: four conversations, four channels of Alpha, Alpha itself, Beta
    // itself, and Gus.
    const QList<ChannelPtr> conversations{
        conversation(301, ChannelKind::dm, {person(kMe, "Me"), person(5, "Eve")}),
        conversation(302, ChannelKind::group, {person(kMe, "Me"), person(3, "Cid")},
                     QStringLiteral("Клуб")),
        conversation(303, ChannelKind::group,
                     {person(kMe, "Me"), person(3, "Cid"), person(4, "Dan")}),
        conversation(304, ChannelKind::dm, {person(kMe, "Me")})};
    const QList<GuildPtr> guilds{
        guild(1, QStringLiteral("Alpha"),
              QList<ChannelPtr>{
                  channel(102, 1, "random"), channel(103, 1, "lounge", ChannelKind::voice),
                  channel(100, 1, "rules"), channel(104, 1, "plans", ChannelKind::thread)}),
        guild(2, QStringLiteral("Beta"), std::nullopt)};
    const QList<Friend> friends{friendOf(5, "Eve"), friendOf(7, "Gus"),
                                friendOf(6, "Fay", QStringLiteral("incoming"))};
    return buildTargets(conversations, guilds, friends, kMe);
}

// Writes each target as "title/label". The title alone would not do, since two channels may both
// be called General.
QStringList titles(const QList<Target> &targets)
{
    QStringList list;
    for (const Target &t : targets)
        list.append(t.title + QLatin1Char('/') + t.kindLabel);
    return list;
}

// "Alpha" and "general chat" both have a channel named General; "Gamma" has none.
QList<Target> generalFixture()
{
    // Gives ten targets, fewer than the limit of twelve, so filtering() sees what the query does
    // without the cut interfering.
    const QList<GuildPtr> guilds{
        guild(1, QStringLiteral("Alpha"),
              QList<ChannelPtr>{channel(10, 1, "General"), channel(11, 1, "memes")}),
        guild(2, QStringLiteral("general chat"),
              QList<ChannelPtr>{channel(20, 2, "General"), channel(21, 2, "random")}),
        guild(3, QStringLiteral("Gamma"), QList<ChannelPtr>{channel(30, 3, "random")})};
    const QList<ChannelPtr> conversations{
        conversation(301, ChannelKind::dm, {person(kMe, "Me"), person(5, "Eve")})};
    return buildTargets(conversations, guilds, {friendOf(7, "Gus")}, kMe);
}

// One server with `n` channels "chan-1" … "chan-n".
GuildPtr manyChannels(int n)
{
    // The ids run from 1001, so "chan-29" has id 1029.
    QList<ChannelPtr> list;
    for (int i = 1; i <= n; ++i)
        list.append(channel(1000 + i, 9, QStringLiteral("chan-%1").arg(i)));
    return guild(9, QStringLiteral("Many"), list);
}

QStringList modelTitles(const SwitcherModel &model)
{
    QStringList list;
    for (const SwitcherRow &row : model.rows())
        list.append(row.title);
    return list;
}

} // namespace

// The first tests call the rules as plain functions on hand-made lists. From modelHighlight() on,
// the same rules are checked through SwitcherModel over a store, where the highlight, the row
// signals and the selection come into play.
class TestSwitcherRules : public QObject {
    Q_OBJECT

private slots:
    // Each row names a position in the fixture's list and what must stand there, so the table as a
    // whole pins the order: conversations, then each server's channels followed by the server,
    // then friends.
    void targetsInBuildOrder_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("kindLabel");
        QTest::addColumn<Picture>("picture");
        QTest::addColumn<Action>("action");
        QTest::addColumn<qint64>("id");

        // Conversations, servers and friends carry a word for their kind as label. A channel
        // carries the name of its server instead, which is what makes it findable by server.
        const QString dm = QStringLiteral("Личные сообщения");
        const QString group = QStringLiteral("Группа");
        const QString alpha = QStringLiteral("Alpha");
        const QString server = QStringLiteral("Сервер");
        QTest::newRow("one-to-one")
            << 0 << "Eve" << dm << Picture::avatar << Action::selectDM << 301ll;
        QTest::newRow("named group")
            << 1 << QStringLiteral("Клуб") << group << Picture::group << Action::selectDM << 302ll;
        QTest::newRow("unnamed group")
            << 2 << "Cid, Dan" << group << Picture::group << Action::selectDM << 303ll;
        // With the user left out nobody remains to name the conversation after, so it gets a fixed
        // title and the group picture although its kind is one-to-one.
        QTest::newRow("no one else known") << 3 << QStringLiteral("Только вы") << dm
                                           << Picture::group << Action::selectDM << 304ll;
        QTest::newRow("text channel")
            << 4 << "random" << alpha << Picture::hash << Action::selectChannel << 102ll;
        // The kind of the channel picks both picture and action: a voice channel is joined, while
        // text channels and threads are selected.
        QTest::newRow("voice channel")
            << 5 << "lounge" << alpha << Picture::speaker << Action::joinVoice << 103ll;
        QTest::newRow("another text channel")
            << 6 << "rules" << alpha << Picture::hash << Action::selectChannel << 100ll;
        QTest::newRow("thread") << 7 << "plans" << alpha << Picture::hash << Action::selectChannel
                                << 104ll;
        QTest::newRow("loaded server after its channels")
            << 8 << alpha << server << Picture::server << Action::selectGuild << 1ll;
        QTest::newRow("unloaded server alone")
            << 9 << "Beta" << server << Picture::server << Action::selectGuild << 2ll;
        // The id here is the user's, not a conversation's, because no conversation exists yet to
        // select.
        QTest::newRow("friend without conversation")
            << 10 << "Gus" << QStringLiteral("Друг") << Picture::avatar << Action::openDM << 7ll;
    }
    void targetsInBuildOrder()
    {
        QFETCH(int, at);
        QFETCH(QString, title);
        QFETCH(QString, kindLabel);
        QFETCH(Picture, picture);
        QFETCH(Action, action);
        QFETCH(qint64, id);

        const QList<Target> targets = fixture();
        // Eve as a friend (she has a conversation) and Fay's request are not offered.
        QCOMPARE(targets.size(), 11);
        const Target &t = targets.at(at);
        QCOMPARE(t.title, title);
        QCOMPARE(t.kindLabel, kindLabel);
        QCOMPARE(t.picture, picture);
        QCOMPARE(t.action, action);
        QCOMPARE(t.id, id);
        // Queries are matched against title and label joined by one space in lower case, for
        // example "random alpha" for the channel "random" of Alpha.
        QCOMPARE(t.matchText, (title + " " + kindLabel).toLower());
    }

    void avatarsShowTheOtherPerson()
    {
        const QList<Target> targets = fixture();
        // The user is listed first in this conversation, so getting id 5 shows that the picture is
        // taken from the other member and not simply from the first.
        QCOMPARE(targets.first().user.id, 5);
        QCOMPARE(targets.last().user.displayName, QStringLiteral("Gus"));
    }

    void filtering_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        // All ten targets in build order. The expected lists below keep this order too: a filter
        // drops rows but does not rank them.
        const QStringList all{"Eve/Личные сообщения", "General/Alpha",
                              "memes/Alpha",          "Alpha/Сервер",
                              "General/general chat", "random/general chat",
                              "general chat/Сервер",  "random/Gamma",
                              "Gamma/Сервер",         "Gus/Друг"};
        QTest::newRow("empty keeps all") << "" << all;
        QTest::newRow("blank keeps all") << "   " << all;
        // Every channel of "general chat" carries the server's name as its label.
        QTest::newRow("general") << "general"
                                 << QStringList{"General/Alpha", "General/general chat",
                                                "random/general chat", "general chat/Сервер"};
        // The spaces around the query are dropped and its case is ignored, so the result is the
        // same as for "general".
        QTest::newRow("trimmed and lower-cased")
            << "  GENERAL "
            << QStringList{"General/Alpha", "General/general chat", "random/general chat",
                           "general chat/Сервер"};
        QTest::newRow("kind label lists the kind")
            << QStringLiteral("сервер")
            << QStringList{"Alpha/Сервер", "general chat/Сервер", "Gamma/Сервер"};
        // The query runs over the end of the title into the label: it fits "random gamma" but not
        // "random general chat", although both channels are called random.
        QTest::newRow("across title and label") << "random gamma" << QStringList{"random/Gamma"};
        // Case is ignored for Cyrillic letters as well.
        QTest::newRow("friends") << QStringLiteral("ДРУГ") << QStringList{"Gus/Друг"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void filtering()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(titles(filterTargets(generalFixture(), query)), expected);
    }

    void showsOnlyTheFirstTwelve()
    {
        // Thirty channels and the server make 31 targets. The query fits the channels alone, so
        // thirty matches are cut to twelve.
        const QList<Target> targets = buildTargets({}, {manyChannels(30)}, {}, kMe);
        const QList<Target> shown = filterTargets(targets, QStringLiteral("chan"));
        QCOMPARE(shown.size(), kShownLimit);
        QCOMPARE(shown.first().title, QStringLiteral("chan-1"));
        // Shows that the cut follows the order of the list. Sorted as text, "chan-10" to "chan-19"
        // would come right after "chan-1" and the twelfth would be "chan-2".
        QCOMPARE(shown.last().title, QStringLiteral("chan-12"));
    }

    // The highlight moves in a ring: with twelve rows, 11 + 1 goes to 0 and 0 - 1 goes to 11.
    // Starting points outside the list have rules of their own.
    void steps_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("expected");

        QTest::newRow("down") << 0 << 12 << 1 << 1;
        QTest::newRow("up") << 5 << 12 << -1 << 4;
        QTest::newRow("down from the twelfth wraps") << 11 << 12 << 1 << 0;
        QTest::newRow("up from the first wraps") << 0 << 12 << -1 << 11;
        QTest::newRow("single row stays") << 0 << 1 << 1 << 0;
        QTest::newRow("none, down: first") << -1 << 5 << 1 << 0;
        // Plain wrap-around would give (-1 - 1 + 5) % 5 = 3. With nothing highlighted, up has to
        // begin at the last row, which is 4.
        QTest::newRow("none, up: last") << -1 << 5 << -1 << 4;
        // A start past the end counts as no highlight, so the step lands on 4 and not on 7 - 1 = 6
        // wrapped to 1.
        QTest::newRow("out of range, up: last") << 7 << 5 << -1 << 4;
        // With no rows there is no valid index, and -1 says so.
        QTest::newRow("no rows") << 0 << 0 << 1 << -1;
    }
    void steps()
    {
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(int, step);
        QFETCH(int, expected);
        QCOMPARE(stepIndex(current, count, step), expected);
    }

    // After the rows change, a highlight that still points at a row stays, and one that does not
    // goes to 0.
    void keptHighlight_data()
    {
        QTest::addColumn<int>("highlight");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");

        QTest::newRow("inside") << 3 << 12 << 3;
        // Twelve rows have the indexes 0 to 11, so 12 is already outside.
        QTest::newRow("at the count") << 12 << 12 << 0;
        QTest::newRow("beyond") << 9 << 3 << 0;
        // An empty list gives 0 here, where stepIndex() gives -1.
        QTest::newRow("no rows") << 0 << 0 << 0;
    }
    void keptHighlight()
    {
        QFETCH(int, highlight);
        QFETCH(int, count);
        QFETCH(int, expected);
        QCOMPARE(keepHighlight(highlight, count), expected);
    }

    // The list as the dialog shows it, over a store.
    void modelHighlight()
    {
        test::Store store;
        QJsonArray channels;
        for (int i = 1; i <= 30; ++i)
            channels.append(test::channel(1000 + i, 9, QStringLiteral("chan-%1").arg(i), {}, i));
        store.send(test::guildCreate(9, "Many", channels, {test::member(1, "Ann")}));
        SwitcherModel model;
        // Watches the model through each change below and reports broken index or signal rules as
        // test failures. It is attached before the state is set, so the first filling is checked
        // as well.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setAppState(store.state.get());
        model.setQuery(QStringLiteral("chan"));
        // Thirty channels match, and the model shows the same cut as filterTargets().
        QCOMPARE(model.count(), 12);

        // Up from the first row lands on the twelfth and down from there back on the first.
        model.moveHighlight(-1);
        QCOMPARE(model.highlight(), 11);
        model.moveHighlight(1);
        QCOMPARE(model.highlight(), 0);
        model.moveHighlight(1);
        model.moveHighlight(1);
        QCOMPARE(model.highlight(), 2);

        // Any change of the text starts again at the top, even when the rows stay the same.
        model.setQuery(QStringLiteral("chan "));
        // The added space is trimmed away, so the twelve rows are the same as before, yet the
        // highlight falls from 2 to 0.
        QCOMPARE(model.highlight(), 0);

        // A highlight past the rows that remain goes back to the first: "chan-2" and
        // "chan-20" to "chan-29", then the last of them is deleted.
        model.setQuery(QStringLiteral("chan-2"));
        // "chan-12" is not among them, because the text "chan-2" does not occur in it. Eleven rows
        // stay below the limit, so the deletion below is not made up for by a row moving in.
        QCOMPARE(model.count(), 11);
        model.moveHighlight(-1);
        QCOMPARE(model.highlight(), 10);
        // Id 1029 is "chan-29", the last row and the highlighted one. The flush() after it brings
        // the rows up to date before they are counted.
        store.send(test::storeEvent("channel_delete", {{"channelId", 1029}, {"guildId", 9}}));
        model.flush();
        QCOMPARE(model.count(), 10);
        // The highlight was 10 and ten rows remain, so it is one past the end and returns to the
        // first row.
        QCOMPARE(model.highlight(), 0);

        // No rows: the arrows change nothing.
        model.setQuery(QStringLiteral("zzz"));
        QCOMPARE(model.count(), 0);
        model.moveHighlight(1);
        model.moveHighlight(-1);
        // The highlight stays at 0 and does not take over the -1 that stepIndex() gives for an
        // empty list.
        QCOMPARE(model.highlight(), 0);
    }

    // Rows are recognised by their key from one query to the next. Narrowing the query therefore
    // has to remove single rows and leave the others in place, so that a view keeps what it shows
    // for them.
    void narrowingKeepsRows()
    {
        test::Store store;
        store.seed();
        SwitcherModel model;
        model.setAppState(store.state.get());
        // Attached after the state is set, so the first filling is not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // Takes the key of "general" while a wider query is in force. If the row is missing the
        // result is -1, which the check below catches before the key is compared.
        const qint64 generalKey = [&] {
            model.setQuery(QStringLiteral("a"));
            const int at = static_cast<int>(modelTitles(model).indexOf("general"));
            return at < 0 ? -1 : model.rows().at(at).key;
        }();
        QVERIFY(generalKey > 0);
        model.setQuery(QStringLiteral("general"));
        QCOMPARE(modelTitles(model), QStringList{"general"});
        // The same key as under the wider query: the row was kept, not built anew.
        QCOMPARE(model.rows().first().key, generalKey);
        QCOMPARE(resets.size(), 0);
        QVERIFY(!removed.isEmpty());

        // A report that changes nothing shown sends no row signals.
        removed.clear();
        QSignalSpy changedRows(&model, &QAbstractItemModel::dataChanged);
        // Someone's presence changes the store but nothing a row displays, so neither a removal
        // nor a data change may be sent.
        store.send(test::presence(4, "idle"));
        model.flush();
        QCOMPARE(removed.size(), 0);
        QCOMPARE(changedRows.size(), 0);
    }

    // Each query has to leave exactly one row, since activate() always chooses row 0. The ids are
    // what the store must have selected afterwards, with 0 for none.
    void activate_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<qint64>("guild");   // the selected server after: 0 home
        QTest::addColumn<qint64>("channel"); // the selected channel or conversation after

        QTest::newRow("conversation") << "bob" << 0ll << 302ll;
        QTest::newRow("text channel") << "random" << 1ll << 102ll;
        // The label is part of the query because channels carry their server's name, so "beta"
        // alone could match them too. Choosing the server also lands on one of its channels, here
        // 201.
        QTest::newRow("server") << QStringLiteral("beta сервер") << 2ll << 201ll;
        // Joining is the voice session's: the selection stays where it was (home, none).
        QTest::newRow("voice channel joins, does not select") << "lounge" << 0ll << 0ll;
    }
    void activate()
    {
        QFETCH(QString, query);
        QFETCH(qint64, guild);
        QFETCH(qint64, channel);

        test::Store store;
        store.seed();
        // Clears server and conversation first. Otherwise the voice row, which expects 0 and 0,
        // would depend on what the seeded store had selected.
        store.state->selectHome();
        store.state->selectDM(std::nullopt);
        SwitcherModel model;
        model.setAppState(store.state.get());
        model.setQuery(query);
        QCOMPARE(model.count(), 1);
        // These choices are carried out without a call to wait for, so nothing is returned.
        QCOMPARE(model.activate(0), nullptr);
        const GuildPtr selectedGuild = store.state->selectedGuild();
        // A null server means home and is compared as 0.
        QCOMPARE(selectedGuild ? selectedGuild->id : 0, guild);
        const ChannelPtr selected = store.state->selectedChannel();
        QCOMPARE(selected ? selected->id : 0, channel);
    }

    // Gus is a friend without a conversation, so his row has to open one. That is a request, and
    // activate() hands back the pending call for it.
    void activateFriendOpensConversation()
    {
        test::Store store;
        store.seed();
        store.send(test::friendUpdate(7, "Gus", "friend"));
        StoreActions actions;
        actions.setState(store.state.get());
        SwitcherModel model;
        model.setAppState(store.state.get());
        model.setQuery(QStringLiteral("gus"));
        QCOMPARE(model.count(), 1);
        // Without the actions there is nothing to open it with.
        QCOMPARE(model.activate(0), nullptr);
        // The same row that gave nothing a moment ago now returns a call; only the actions were
        // missing.
        model.setActions(&actions);
        PendingCall *call = model.activate(0);
        QVERIFY(call);
        QCOMPARE(call->parent(), &actions); // outlives the dialog and its list
        // Rows that do not exist do nothing.
        QCOMPARE(model.activate(1), nullptr);
        // One row is shown, so 1 is just past the end and -1 just before the start.
        QCOMPARE(model.activate(-1), nullptr);
    }
};

// Rules, model and store need no window, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestSwitcherRules)
#include "tst_switcher_rules.moc"
