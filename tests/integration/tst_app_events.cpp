/*
 * Crafted JSON events go straight into the mirror's onEvent, and each test compares the resulting
 * state, change count, desktop calls and voice payloads. One service is started for the whole
 * class and its ids are cached first, because the table rows are built from them. A table row then
 * runs on a freshly signed-in Mirror: setup, reset of the recorders, the events in order, three
 * exact comparisons, and last the row's own check. Behaviour that needs a special sign-in status,
 * running timers, a shifted clock or a log line has its own test function. The service's data is
 * shared by all tests, so a test that edits it must put it back.
 */
#include "mirror_fixture.h"

#include <QJsonArray>
#include <QTest>
#include <functional>

using namespace orvell;
using namespace orvell::test;

namespace {

using Step = std::function<void(Mirror &)>;

// One row: the state before, the events, and what must follow.
struct EventCase {
    // Empty means nothing to prepare; dispatch tests it before calling. Whatever setup makes the
    // recorders collect is wiped before the events are delivered.
    Step setup;
    // Delivered in list order, one onEvent call each. dispatch does not run the event loop in
    // between, so an expected count covers the direct effect of the events and not that of later
    // timers or replies.
    QList<QJsonObject> events;
    // The exact total for the whole row, not per event. A row with two malformed events and one
    // good one expects 0 + 0 + 1 = 1, and 0 states that listeners hear nothing.
    int notifications = 1;
    // Compared as a whole list, so the order counts and an empty list demands that nothing reached
    // the desktop.
    QStringList desktop; // "play:<sound>", "notify:<title>|<body>", "flash"
    QStringList voice;   // "<type>[+joined]:<channelId>"
    // Runs after the three comparisons. It may therefore deliver more events or wait on the event
    // loop without disturbing the counts; if a comparison fails, it does not run at all.
    Step check;
};

// Shortens each payload handed to the voice controller to one string, so a row can state type,
// join flag and channel in a single comparison.
QStringList voiceCalls(const QList<QJsonObject> &payloads)
{
    QStringList calls;
    for (const QJsonObject &p : payloads) {
        const QJsonObject state = p.value("state").toObject();
        // Payloads come in two shapes: voice_state nests its fields under "state", while
        // voice_leave, channel_delete and soundboard_play carry them at the top. A state with
        // channelId 5 and a top-level joined gives "voice_state+joined:5"; a flat leave of channel
        // 5 gives "voice_leave:5".
        const QJsonObject &where = state.isEmpty() ? p : state;
        // The joined flag is read from the payload itself, not from the nested state. A missing
        // channelId shows as 0.
        calls << QStringLiteral("%1%2:%3")
                     .arg(p.value("type").toString(),
                          p.value("joined").toBool() ? QStringLiteral("+joined") : QString())
                     .arg(where.value("channelId").toInteger());
    }
    return calls;
}

} // namespace

// Lets QTest carry an EventCase as a column value, which QFETCH later takes back by type. The
// macro specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(EventCase)

// The realtime dispatcher, event by event: a store signed in as anna against the demo service
// receives crafted events; the table states what each does to the mirror, how often listeners
// hear of it, and what reaches the desktop and the voice controller.
class TestAppEvents : public QObject {
    Q_OBJECT

    DemoService m_service;
    // Ids stay 0 until initTestCase fills them in. QtTest runs that function before it asks for
    // the rows of dispatch, so the table sees real ids.
    qint64 anna = 0, boris = 0, vera = 0, grisha = 0, dasha = 0, egor = 0, zhenya = 0;
    qint64 club = 0, games = 0, lobby = 0, news = 0, lounge = 0, tavern = 0, party = 0;
    qint64 dm = 0, group = 0, lastLobbyMessage = 0;

    // Gives each test its own mirror, so state changed by one row does not leak into the next. A
    // failed sign-in comes back as null, since QVERIFY cannot be used in a function that returns a
    // value; callers must check before they use it.
    std::unique_ptr<Mirror> mirror()
    {
        auto m = std::make_unique<Mirror>();
        if (!m->open(m_service, QStringLiteral("anna")))
            return nullptr;
        return m;
    }

    // The id has to belong to a message the service holds, as the lookup is dereferenced directly.
    // Callers edit the returned object to craft events, which leaves the stored message as it was.
    QJsonObject messageJson(qint64 id)
    {
        return m_service.store().messageJson(*m_service.store().message(id));
    }

    // A guild of 0 is used for a call in a conversation, with the conversation's id as the
    // channel. The event has no joined flag, so a "+joined" in a row's expectation has to come
    // from the mirror.
    QJsonObject voiceState(qint64 user, qint64 guild, qint64 channel, bool muted = false)
    {
        return eventOf("voice_state", {{"state", QJsonObject{{"userId", user},
                                                             {"guildId", guild},
                                                             {"channelId", channel},
                                                             {"muted", muted},
                                                             {"deafened", false}}}});
    }
    // Unlike voice_state, the fields are not nested, which is the second shape voiceCalls has to
    // handle.
    static QJsonObject voiceLeave(qint64 user, qint64 guild, qint64 channel)
    {
        return eventOf("voice_leave",
                       {{"userId", user}, {"guildId", guild}, {"channelId", channel}});
    }
    // The person comes from the service but the status from the caller, so a row can announce a
    // request that the demo data does not contain.
    QJsonObject friendEvent(qint64 user, const char *status)
    {
        return eventOf("friend_update",
                       {{"friend", m_service.store().friendJson(user, QLatin1String(status))}});
    }

private slots:
    void initTestCase()
    {
        // Must succeed first: the lookups below read the running service's data. If it fails,
        // QtTest skips the test functions.
        QVERIFY(m_service.start());
        anna = m_service.userId("anna");
        boris = m_service.userId("boris");
        vera = m_service.userId("vera");
        grisha = m_service.userId("grisha");
        dasha = m_service.userId("dasha");
        egor = m_service.userId("egor");
        zhenya = m_service.userId("zhenya");
        // Servers and channels are found by their display names in the demo data, so renaming one
        // there breaks the lookups here.
        club = m_service.guild(QStringLiteral("Орвелл Клуб")).id;
        games = m_service.guild(QStringLiteral("Игротека")).id;
        lobby = m_service.channel(QStringLiteral("общий")).id;
        news = m_service.channel(QStringLiteral("новости")).id;
        lounge = m_service.channel(QStringLiteral("Голосовая")).id;
        tavern = m_service.channel(QStringLiteral("таверна")).id;
        party = m_service.channel(QStringLiteral("Пати")).id;
        dm = m_service.conversationOf(QStringLiteral("anna"), QStringLiteral("boris")).id;
        // Group conversations are looked up by kind. If there were several, the last one visited
        // would win; with none, the id would stay 0.
        for (const auto &[id, channel] : m_service.store().channels) {
            if (channel.kind == QLatin1String("group"))
                group = id;
        }
        // The lobby must contain at least one message, since the optional is dereferenced. Being
        // the newest, this message falls within what loadNewest brings in, and the rows that look
        // it up by id depend on that.
        lastLobbyMessage = *m_service.channel(QStringLiteral("общий")).lastMessageId();
    }

    void dispatch_data()
    {
        QTest::addColumn<EventCase>("c");
        // Setups and checks run after this function has returned, so they capture these copies by
        // value; a reference to a local would dangle by then. All rows are built before the first
        // one runs.
        const qint64 annaId = anna, borisId = boris, egorId = egor, zhenyaId = zhenya;
        const qint64 clubId = club, gamesId = games, lobbyId = lobby, newsId = news;
        const qint64 loungeId = lounge, tavernId = tavern, partyId = party, dmId = dm,
                     groupId = group, lastId = lastLobbyMessage;
        // For rows that need the messages in memory. Without it the lobby has no history, which
        // the rows about unloaded messages make use of.
        const Step loadLobby = [lobbyId](Mirror &m) { m.loadNewest(lobbyId); };
        const auto member = [](Mirror &m, qint64 guild, qint64 user) {
            return m.state->guildById(guild)->members.at(user);
        };

        QTest::newRow("unknown type only notifies")
            << EventCase{{}, {eventOf("sparkles")}, 1, {}, {}, {}};

        // Differs from the service's version in its text alone. Two rows share it, one without the
        // history and one with it loaded.
        QJsonObject edited = messageJson(lastLobbyMessage);
        edited["content"] = QStringLiteral("исправлено");
        // The first event has text for an id, the second has the string "1" where an integer
        // belongs; digits in a string are not converted. Both are dropped without a notification,
        // so the single one expected comes from the third event.
        QTest::newRow("malformed event changes nothing, the next one applies") << EventCase{
            {},
            {eventOf("message_update", {{"message", QJsonObject{{"id", "x"}}}}),
             eventOf("typing", {{"channelId", "1"}, {"userId", borisId}}),
             eventOf("typing", {{"channelId", lobbyId}, {"userId", borisId}})},
            1,
            {},
            {},
            [lobbyId](Mirror &m) { QCOMPARE(m.state->typingUsers(lobbyId).size(), 1); }};
        // An update for a channel that was never loaded must not create a history for it, yet
        // listeners are still told once.
        QTest::newRow("message_update outside the loaded history")
            << EventCase{{}, {eventOf("message_update", {{"message", edited}})},
                         1,  {},
                         {}, [lobbyId](Mirror &m) { QVERIFY(!m.state->historyOf(lobbyId)); }};
        // A changed text both replaces the content and enters the message in flashUntil, which is
        // keyed by message id. How the entry goes away again is covered by timedMarks.
        QTest::newRow("message_update with new text flashes")
            << EventCase{loadLobby,
                         {eventOf("message_update", {{"message", edited}})},
                         1,
                         {},
                         {},
                         [lobbyId, lastId](Mirror &m) {
                             auto h = m.state->historyOf(lobbyId);
                             QCOMPARE(h->byId(lastId)->content, QStringLiteral("исправлено"));
                             QVERIFY(h->flashUntil().count(lastId));
                         }};
        // The text stays equal to the loaded one and only the reactions differ. This pins the
        // highlight to a change of text rather than to the arrival of an update.
        QJsonObject reacted = messageJson(lastLobbyMessage);
        reacted["reactions"] =
            QJsonArray{QJsonObject{{"emoji", "👍"}, {"userIds", QJsonArray{borisId}}}};
        QTest::newRow("message_update of reactions only does not flash")
            << EventCase{loadLobby,
                         {eventOf("message_update", {{"message", reacted}})},
                         1,
                         {},
                         {},
                         [lobbyId, lastId](Mirror &m) {
                             auto h = m.state->historyOf(lobbyId);
                             QCOMPARE(h->byId(lastId)->reactions.size(), 1);
                             QVERIFY(h->flashUntil().empty());
                         }};
        // Deletion has two stages: the message is listed in removing() at once but can still be
        // found by id. timedMarks waits for the second stage.
        QTest::newRow("message_delete starts the removal") << EventCase{
            loadLobby,
            {eventOf("message_delete", {{"channelId", lobbyId}, {"messageId", lastId}})},
            1,
            {},
            {},
            [lobbyId, lastId](Mirror &m) {
                auto h = m.state->historyOf(lobbyId);
                QVERIFY(h->removing().contains(lastId));
                QVERIFY(h->byId(lastId));
            }};
        QTest::newRow("message_delete of an unloaded message") << EventCase{
            {}, {eventOf("message_delete", {{"channelId", lobbyId}, {"messageId", lastId}})},
            1,  {},
            {}, {}};
        // The common part of the reaction events. Only userId is added, so the next rows differ in
        // nothing but who reacted.
        const QJsonObject reaction{{"channelId", lobbyId}, {"messageId", lastId}, {"emoji", "🎉"}};
        QJsonObject own = reaction;
        own["userId"] = annaId;
        QJsonObject others = reaction;
        others["userId"] = borisId;
        // An event that carries the signed-in user's own id is skipped whole, without a
        // notification. The setup never adds the emoji, so an echo that was applied would show up
        // as a 🎉 entry.
        QTest::newRow("own reaction echo is ignored") << EventCase{
            loadLobby, {eventOf("reaction_add", own)}, 0, {}, {}, [lobbyId, lastId](Mirror &m) {
                const auto &rs = m.state->historyOf(lobbyId)->byId(lastId)->reactions;
                QVERIFY(std::none_of(rs.begin(), rs.end(),
                                     [](const Reaction &r) { return r.emoji == "🎉"; }));
            }};
        // The same reaction arrives twice: listeners are notified both times, but boris must
        // appear once in userIds. The removal is sent from the check and so lies outside the count
        // of 2.
        QTest::newRow("another user's reaction, added then removed")
            << EventCase{loadLobby,
                         {eventOf("reaction_add", others), eventOf("reaction_add", others)},
                         2,
                         {},
                         {},
                         [lobbyId, lastId, borisId, reaction](Mirror &m) {
                             const auto &rs = m.state->historyOf(lobbyId)->byId(lastId)->reactions;
                             QCOMPARE(rs.last().emoji, QStringLiteral("🎉"));
                             QCOMPARE(rs.last().userIds, QList<qint64>{borisId});
                             m.state->onEvent(eventOf("reaction_remove", [&] {
                                 QJsonObject o = reaction;
                                 o["userId"] = borisId;
                                 return o;
                             }()));
                             // Fetched again because the event has changed the list. When the last
                             // user withdraws, the emoji's entry must go too, instead of staying
                             // behind with no users.
                             const auto &after =
                                 m.state->historyOf(lobbyId)->byId(lastId)->reactions;
                             QVERIFY(after.isEmpty() || after.last().emoji != "🎉");
                         }};
        // Here nothing is notified, in contrast to message_delete on an unloaded message, which
        // still counts as 1.
        QTest::newRow("another user's reaction on an unloaded message")
            << EventCase{{}, {eventOf("reaction_add", others)}, 0, {}, {}, {}};
        QTest::newRow("pins_update drops the cached pins") << EventCase{
            {}, {eventOf("pins_update", {{"channelId", lobbyId}})},
            1,  {},
            {}, [lobbyId](Mirror &m) { QVERIFY(!m.state->pinsCache().count(lobbyId)); }};

        // Three events give three notifications but two people, because boris's second event
        // renews his entry instead of adding one. It does not move him behind egor either, so he
        // is still users[0].
        QTest::newRow("typing") << EventCase{
            {},
            {eventOf("typing", {{"channelId", lobbyId}, {"userId", borisId}}),
             eventOf("typing", {{"channelId", lobbyId}, {"userId", egorId}}),
             eventOf("typing", {{"channelId", lobbyId}, {"userId", borisId}})},
            3,
            {},
            {},
            [lobbyId](Mirror &m) {
                const QList<User> users = m.state->typingUsers(lobbyId);
                QCOMPARE(users.size(), 2);
                QCOMPARE(users[0].username, QStringLiteral("boris"));
                QVERIFY(m.state->typingSweeperActive());
            }};
        // One event has to reach three places: the presence map, the member entry in a server and
        // the one in a conversation. The all_of condition reads as "if this is boris, he is dnd"
        // and lets other members pass.
        QTest::newRow("presence reaches members everywhere") << EventCase{
            {},
            {eventOf("presence", {{"userId", borisId}, {"status", "dnd"}, {"online", true}})},
            1,
            {},
            {},
            [=](Mirror &m) {
                QCOMPARE(m.state->presences().value(borisId), Presence::dnd);
                QCOMPARE(member(m, clubId, borisId).presence, Presence::dnd);
                const auto &members = m.state->dmById(dmId)->dmMembers;
                QVERIFY(std::all_of(members.begin(), members.end(), [&](const Member &x) {
                    return x.user.id != borisId || x.presence == Presence::dnd;
                }));
            }};
        // Ids the mirror does not know would pile up in the map for good.
        QJsonObject stranger = m_service.store().memberJson(nullptr, zhenya);
        // The entry is a well-formed member with an id nobody has, so it is not refused as
        // malformed.
        stranger["id"] = 990077;
        // Tries both ways a presence can come in, the event itself and a join. The join names
        // server 1, which the mirror does not know, so the stranger does not become known through
        // it.
        QTest::newRow("presence of users the mirror does not know is not kept") << EventCase{
            {},
            {eventOf("presence", {{"userId", 990077}, {"status", "dnd"}, {"online", true}}),
             eventOf("member_join", {{"guildId", 1}, {"member", stranger}})},
            2,
            {},
            {},
            [](Mirror &m) { QVERIFY(!m.state->presences().contains(990077)); }};
        // The three events in the setup cause changes of their own, which the reset in dispatch
        // discards. The 1 expected here belongs to the presence event alone.
        QTest::newRow("presence of a friend who shares nothing else is kept") << EventCase{
            [borisId, clubId, gamesId, dmId](Mirror &m) {
                // Boris then only stands in the friend list.
                m.state->onEvent(
                    eventOf("member_leave", {{"guildId", clubId}, {"userId", borisId}}));
                m.state->onEvent(
                    eventOf("member_leave", {{"guildId", gamesId}, {"userId", borisId}}));
                m.state->onEvent(eventOf("dm_remove", {{"channelId", dmId}}));
            },
            {eventOf("presence", {{"userId", borisId}, {"status", "idle"}, {"online", true}})},
            1,
            {},
            {},
            [borisId](Mirror &m) {
                QCOMPARE(m.state->presences().value(borisId), Presence::idle);
            }};

        // The user is stored both as me() and as a member of servers, and the new name has to
        // arrive in both.
        QJsonObject me = m_service.store().userJson(anna);
        me["displayName"] = QStringLiteral("Аня");
        QTest::newRow("user_update of the user") << EventCase{
            {}, {eventOf("user_update", {{"user", me}})}, 1, {}, {}, [=](Mirror &m) {
                QCOMPARE(m.state->me()->displayName, QStringLiteral("Аня"));
                QCOMPARE(member(m, gamesId, annaId).user.displayName, QStringLiteral("Аня"));
            }};

        // With an empty setup the window counts as focused, so a request gives a sound and no
        // notification. The next row sends the same event with the window away and gets both, the
        // sound first.
        QTest::newRow("new friend request, window focused") << EventCase{
            {}, {friendEvent(zhenya, "incoming")},
            1,  {"play:message"},
            {}, [zhenyaId](Mirror &m) {
                             QCOMPARE(m.state->friends().last().user.id, zhenyaId); }};
        QTest::newRow("new friend request, window away") << EventCase{
            [](Mirror &m) {
                m.state->setWindowFocused(false);
                m.reset();
            },
            {friendEvent(zhenya, "incoming")},
            1,
            {"play:message", "notify:Заявка в друзья|Женя Волкова хочет добавить вас в друзья"},
            {},
            {}};
        // A change to an existing relation is not a new request, hence no sound, although the
        // status is "incoming" as in the rows above. The old entry is replaced: egor is counted
        // once and stands last.
        QTest::newRow("request after an outgoing one stays silent") << EventCase{
            {}, {friendEvent(egor, "incoming")}, 1, {}, {}, [egorId](Mirror &m) {
                const auto &fs = m.state->friends();
                QCOMPARE(std::count_if(fs.begin(), fs.end(),
                                       [&](const Friend &f) { return f.user.id == egorId; }),
                         1);
                QCOMPARE(fs.last().status, QStringLiteral("incoming"));
            }};
        QTest::newRow("friend_remove") << EventCase{
            {}, {eventOf("friend_remove", {{"userId", borisId}})}, 1, {}, {}, [borisId](Mirror &m) {
                for (const Friend &f : m.state->friends())
                    QVERIFY(f.user.id != borisId);
            }};

        // Rendered from anna's side and then edited to know less than the mirror about what was
        // read. 1LL << 50 is 1125899906842624, high enough as a last message to bring the
        // conversation to the front.
        QJsonObject stale =
            m_service.store().conversationJson(m_service.store().channels.at(dm), anna);
        stale["lastReadId"] = QJsonValue::Null;
        stale["lastMessageId"] = 1LL << 50;
        // The read position of 777 exists only in the mirror. The null from the service must not
        // erase it, or messages already read would turn unread again.
        QTest::newRow("dm_update keeps the higher read position and sorts") << EventCase{
            [dmId](Mirror &m) { m.state->dmById(dmId)->lastReadId = 777; },
            {eventOf("dm_update", {{"dm", stale}})},
            1,
            {},
            {},
            [dmId](Mirror &m) {
                QCOMPARE(m.state->dms().first()->id, dmId);
                QCOMPARE(m.state->dmById(dmId)->lastReadId, std::optional<qint64>(777));
            }};
        // Removing the open conversation has to clear the entry, the selection and the history
        // together, and listeners hear of it once.
        QTest::newRow("dm_remove of the open conversation")
            << EventCase{[dmId](Mirror &m) {
                             m.state->selectDM(dmId);
                             m.reset();
                         },
                         {eventOf("dm_remove", {{"channelId", dmId}})},
                         1,
                         {},
                         {},
                         [dmId](Mirror &m) {
                             QVERIFY(!m.state->dmById(dmId));
                             QVERIFY(!m.state->selectedDmId());
                             QVERIFY(!m.state->historyOf(dmId));
                         }};

        // A complete server description borrowed from an existing server. The replaced id is what
        // makes it unknown to the mirror, and the new name lets the check recognise it at the end
        // of the list.
        QJsonObject newGuild =
            m_service.store().guildDetailJson(m_service.store().guilds.at(games), anna);
        newGuild["id"] = 990001;
        newGuild["name"] = QStringLiteral("Новый");
        QTest::newRow("guild_create of an unknown server appends it")
            << EventCase{{},
                         {eventOf("guild_create", {{"guild", newGuild}})},
                         2,
                         {},
                         {},
                         [](Mirror &m) { QCOMPARE(m.state->guilds().last()->name, QStringLiteral("Новый")); }};
        // The event holds an id and a name and nothing else. The channel list is missing from it,
        // and missing must mean unchanged, not empty.
        QTest::newRow("guild_update patches only its keys") << EventCase{
            {},
            {eventOf("guild_update", {{"guild", QJsonObject{{"id", clubId}, {"name", "Клуб"}}}})},
            1,
            {},
            {},
            [clubId](Mirror &m) {
                const GuildPtr g = m.state->guildById(clubId);
                QCOMPARE(g->name, QStringLiteral("Клуб"));
                QVERIFY(g->channels && !g->channels->isEmpty());
            }};
        // The categories are listed against their positions: "Б" at 1 comes before "А" at 0, so
        // "А" ends up first only if they are sorted. Channel 424242 does not exist in the mirror
        // and must not stop the rest from being applied.
        const QJsonObject layout{
            {"guildId", clubId},
            {"categories",
             QJsonArray{
                 QJsonObject{{"id", 5001}, {"guildId", clubId}, {"name", "Б"}, {"position", 1}},
                 QJsonObject{{"id", 5002}, {"guildId", clubId}, {"name", "А"}, {"position", 0}}}},
            {"channels",
             QJsonArray{QJsonObject{{"id", newsId},
                                    {"categoryId", QJsonValue::Null},
                                    {"position", 7},
                                    {"name", "вести"}},
                        QJsonObject{{"id", 424242}, {"categoryId", 5001}, {"position", 0}}}}};
        QTest::newRow("guild_layout with a null category and a new name") << EventCase{
            {}, {eventOf("guild_layout", layout)}, 1, {}, {}, [clubId, newsId, lobbyId](Mirror &m) {
                const GuildPtr g = m.state->guildById(clubId);
                QCOMPARE(g->categories.first().name, QStringLiteral("А"));
                const ChannelPtr c = g->channel(newsId);
                // An explicit null takes the channel out of its category, which is different from
                // leaving the key out.
                QVERIFY(!c->categoryId);
                QCOMPARE(c->position, 7);
                QCOMPARE(c->name, QStringLiteral("вести"));
                // The lobby is not mentioned in the layout, so it keeps the category it had.
                QVERIFY(g->channel(lobbyId)->categoryId);
            }};
        // The two events differ in shape: server settings are nested under "settings", while a
        // channel's mute flag sits at the top level. The second event names a conversation, so
        // channel settings have to reach those as well.
        QTest::newRow("guild_settings and channel_settings")
            << EventCase{{},
                         {eventOf("guild_settings", {{"guildId", clubId},
                                                     {"settings", QJsonObject{{"notify", "all"}}}}),
                          eventOf("channel_settings", {{"channelId", dmId}, {"muted", true}})},
                         2,
                         {},
                         {},
                         [clubId, dmId](Mirror &m) {
                             QCOMPARE(m.state->guildById(clubId)->notify, NotifyLevel::all);
                             QVERIFY(m.state->dmById(dmId)->muted);
                         }};
        // The four reasons lead to the same state and differ only in the notice shown. The reason
        // is also put into the row name, which keeps the names distinct.
        const struct {
            const char *reason;
            const char *notice;
        } losses[] = {{"kicked", "Вас выгнали с сервера «Орвелл Клуб»"},
                      {"banned", "Вас заблокировали на сервере «Орвелл Клуб»"},
                      {"left", "Вы покинули сервер «Орвелл Клуб»"},
                      {"deleted", "Сервер «Орвелл Клуб» больше недоступен"}};
        for (const auto &loss : losses) {
            const QString notice = QString::fromUtf8(loss.notice);
            // Two notifications: the next server's channel opens, and its first page starts
            // loading at once.
            QTest::addRow("guild_delete %s of the selected server", loss.reason) << EventCase{
                {},
                {eventOf("guild_delete", {{"guildId", clubId}, {"reason", loss.reason}})},
                2,
                {},
                {},
                [clubId, gamesId, tavernId, notice](Mirror &m) {
                    QVERIFY(!m.state->guildById(clubId));
                    // With the selected server gone, the selection moves to the other one, and the
                    // saved preference moves with it so that it does not point at a lost server.
                    QCOMPARE(m.state->selectedGuildId(), std::optional<qint64>(gamesId));
                    QCOMPARE(m.state->prefs().lastGuild(), std::optional<qint64>(gamesId));
                    QCOMPARE(m.notices, QStringList{notice});
                    QCOMPARE(m.state->selectedChannel()->id, tavernId);
                    // Still loading because the check comes straight after the event, before the
                    // event loop has had a turn to deliver the reply.
                    QVERIFY(m.state->historyOf(tavernId)->loading());
                }};
        }
        // There is no name to put into a notice for a server the mirror never had, so even the
        // reason "kicked" stays without one. Listeners are notified all the same.
        QTest::newRow("guild_delete of an unknown server posts nothing")
            << EventCase{{}, {eventOf("guild_delete", {{"guildId", 1}, {"reason", "kicked"}})},
                         1,  {},
                         {}, [](Mirror &m) { QVERIFY(m.notices.isEmpty()); }};

        const QJsonObject zhenyaMember = m_service.store().memberJson(nullptr, zhenya);
        // The first join has no server to attach to and the second one does; both notify. Presence
        // and membership are read after both events.
        QTest::newRow("member_join records presence even for an unknown server")
            << EventCase{{},
                         {eventOf("member_join", {{"guildId", 1}, {"member", zhenyaMember}}),
                          eventOf("member_join", {{"guildId", gamesId}, {"member", zhenyaMember}})},
                         2,
                         {},
                         {},
                         [gamesId, zhenyaId](Mirror &m) {
                             QVERIFY(m.state->presences().contains(zhenyaId));
                             QVERIFY(m.state->guildById(gamesId)->members.count(zhenyaId));
                         }};
        // egor starts out in a voice channel of this server, as the voice rows below also assume.
        // His state goes without a call to the voice controller, hence the empty voice list.
        QTest::newRow("member_leave drops the member and their voice state")
            << EventCase{{},
                         {eventOf("member_leave", {{"guildId", gamesId}, {"userId", egorId}})},
                         1,
                         {},
                         {},
                         [gamesId, egorId](Mirror &m) {
                             const GuildPtr g = m.state->guildById(gamesId);
                             QVERIFY(!g->members.count(egorId));
                             QVERIFY(!g->voiceStates.count(egorId));
                         }};

        // Threads travel as channels of kind "thread" with a parent. The id is made up, so the
        // mirror learns of the thread from the events alone.
        const QJsonObject thread{{"id", 880001},
                                 {"guildId", clubId},
                                 {"name", "ветка"},
                                 {"kind", "thread"},
                                 {"parentId", lobbyId}};
        QJsonObject renamedThread = thread;
        renamedThread["name"] = QStringLiteral("ветка 2");
        QTest::newRow("thread create, update, delete of the remembered one")
            << EventCase{{},
                         {eventOf("thread_create", {{"thread", thread}}),
                          eventOf("thread_update", {{"thread", renamedThread}})},
                         2,
                         {},
                         {},
                         [clubId, lobbyId, thread](Mirror &m) {
                             // Taken once and read again after later events, which works because
                             // the mirror changes the server object in place. Replacing the object
                             // instead would leave these checks looking at old data.
                             const GuildPtr g = m.state->guildById(clubId);
                             QCOMPARE(g->channel(880001)->name, QStringLiteral("ветка 2"));
                             const auto before = g->channels->size();
                             // A repeated create must not add a second entry, so the channel count
                             // stays as it was.
                             m.state->onEvent(eventOf("thread_create", {{"thread", thread}}));
                             QCOMPARE(g->channels->size(), before);
                             m.state->selectChannel(*g->channel(880001));
                             QCOMPARE(m.state->selectedChannel()->id, 880001);
                             // The thread is open when it is deleted. Its history is dropped and
                             // the selection falls back to the parent channel, not to nothing.
                             m.state->onEvent(eventOf("thread_delete",
                                                      {{"guildId", clubId}, {"threadId", 880001}}));
                             QVERIFY(!g->channel(880001));
                             QVERIFY(!m.state->historyOf(880001));
                             QCOMPARE(m.state->selectedChannel()->id, lobbyId);
                         }};
        const QJsonObject channel{
            {"id", 880002}, {"guildId", clubId}, {"name", "новый"}, {"kind", "text"}};
        // An update for an existing channel, made from the new one's fields. The position of 99 is
        // there to be ignored.
        QJsonObject renamed = channel;
        renamed["id"] = newsId;
        renamed["name"] = QStringLiteral("пресса");
        renamed["slowmodeSeconds"] = 30;
        renamed["position"] = 99;
        // The second create repeats the first: it still notifies, so the total is 3, but the
        // channel is listed once.
        QTest::newRow("channel create and update") << EventCase{
            {},
            {eventOf("channel_create", {{"channel", channel}}),
             eventOf("channel_create", {{"channel", channel}}),
             eventOf("channel_update", {{"channel", renamed}})},
            3,
            {},
            {},
            [clubId, newsId](Mirror &m) {
                const GuildPtr g = m.state->guildById(clubId);
                QCOMPARE(std::count_if(g->channels->begin(), g->channels->end(),
                                       [](const ChannelPtr &c) { return c->id == 880002; }),
                         1);
                const ChannelPtr c = g->channel(newsId);
                QCOMPARE(c->name, QStringLiteral("пресса"));
                QCOMPARE(c->slowmodeSeconds, 30);
                // A channel_update carries over name and slow mode but not the position; that
                // changes through guild_layout, as in the row above with position 7.
                QVERIFY(c->position != 99);
            }};
        // The voice controller is told through the channel_delete payload itself. The people in
        // the channel are cleared from the mirror without a voice_leave for each of them.
        QTest::newRow("channel_delete of a voice channel with people in it") << EventCase{
            {},
            {eventOf("channel_delete", {{"guildId", clubId}, {"channelId", loungeId}})},
            1,
            {},
            {QStringLiteral("channel_delete:%1").arg(loungeId)},
            [clubId, loungeId](Mirror &m) {
                const GuildPtr g = m.state->guildById(clubId);
                QVERIFY(!g->channel(loungeId));
                QVERIFY(g->voiceIn(loungeId).isEmpty());
            }};
        QTest::newRow("soundboard_play goes to the voice controller only") << EventCase{
            {},
            {eventOf("soundboard_play", {{"guildId", clubId}, {"channelId", loungeId}})},
            0,
            {},
            {QStringLiteral("soundboard_play:%1").arg(loungeId)},
            {}};

        // egor is in a call on the other server when this arrives. The one event has to remove the
        // old state as well as add the new one, or he would be in two calls at once; the change of
        // channel is what makes it a join.
        QTest::newRow("voice_state moving between servers hands over joined") << EventCase{
            {},
            {voiceState(egor, club, lounge)},
            1,
            {},
            {QStringLiteral("voice_state+joined:%1").arg(loungeId)},
            [=](Mirror &m) {
                QVERIFY(!m.state->guildById(gamesId)->voiceStates.count(egorId));
                QCOMPARE(m.state->guildById(clubId)->voiceStates.at(egorId).channelId, loungeId);
            }};
        // Same server and same channel, only the mute flag differs. The mirror's state is updated
        // and listeners are told, but nothing is passed to the voice controller.
        QTest::newRow("voice_state mute within the channel is not a join") << EventCase{
            {}, {voiceState(egor, games, party, true)}, 1, {}, {}, [gamesId, egorId](Mirror &m) {
                QVERIFY(m.state->guildById(gamesId)->voiceStates.at(egorId).muted);
            }};
        // The event deliberately names channel 12345, where egor is not. The payload passed on
        // carries the channel the mirror had him in, so the controller learns which call he really
        // left.
        QTest::newRow("voice_leave names the channel left")
            << EventCase{{},
                         {voiceLeave(egor, games, 12345)},
                         1,
                         {},
                         {QStringLiteral("voice_leave:%1").arg(partyId)},
                         {}};
        // With no stored state there is no channel to report, so nothing goes to the voice
        // controller, though listeners are still notified.
        QTest::newRow("voice_leave of someone not in a call")
            << EventCase{{}, {voiceLeave(zhenya, games, party)}, 1, {}, {}, {}};

        const QString ring = QStringLiteral("notify:Входящий звонок|Борис Петров");
        // The notification comes before the flash, and the list comparison fixes that order. The
        // ringing conversation is remembered as incomingCall.
        QTest::newRow("a call in a conversation rings") << EventCase{
            {},
            {voiceState(boris, 0, dm)},
            1,
            {ring, "flash"},
            {QStringLiteral("voice_state+joined:%1").arg(dmId)},
            [dmId](Mirror &m) { QCOMPARE(m.state->incomingCall(), std::optional<qint64>(dmId)); }};
        // Muting silences the ringing only: the voice controller still hears that boris joined.
        // The flag is set on the mirror's object directly, so no event is involved.
        QTest::newRow("a call in a muted conversation never rings")
            << EventCase{[dmId](Mirror &m) { m.state->dmById(dmId)->muted = true; },
                         {voiceState(boris, 0, dm)},
                         1,
                         {},
                         {QStringLiteral("voice_state+joined:%1").arg(dmId)},
                         [](Mirror &m) { QVERIFY(!m.state->incomingCall()); }};
        // The second call is tracked and passed to the voice controller like the first, but it
        // neither rings nor takes the place of the conversation already ringing.
        QTest::newRow("two conversations ring: the first wins") << EventCase{
            {},
            {voiceState(boris, 0, dm), voiceState(vera, 0, group)},
            2,
            {ring, "flash"},
            {QStringLiteral("voice_state+joined:%1").arg(dmId),
             QStringLiteral("voice_state+joined:%1").arg(groupId)},
            [dmId](Mirror &m) { QCOMPARE(m.state->incomingCall(), std::optional<qint64>(dmId)); }};
        // A refusal lasts as long as the call does. In the setup boris merely mutes himself, which
        // must not ring again; in the events he leaves, the conversation is empty and the refusal
        // is forgotten, so his return counts as a new call.
        QTest::newRow("declined, emptied, called again: rings again")
            << EventCase{[this, dmId](Mirror &m) {
                             m.state->onEvent(voiceState(boris, 0, dm));
                             m.state->declineCall(dmId);
                             m.state->onEvent(voiceState(boris, 0, dm, true)); // still declined
                             QVERIFY(!m.state->incomingCall());
                             m.reset();
                         },
                         {voiceLeave(boris, 0, dm), voiceState(boris, 0, dm)},
                         2,
                         {ring, "flash"},
                         {QStringLiteral("voice_leave:%1").arg(dmId),
                          QStringLiteral("voice_state+joined:%1").arg(dmId)},
                         [dmId](Mirror &m) {
                             QCOMPARE(m.state->incomingCall(), std::optional<qint64>(dmId));
                             QVERIFY(m.state->declinedCalls().isEmpty());
                         }};
        // No voice_leave is sent for the conversation. The mirror has to conclude from the new
        // state that boris is no longer calling there, and the controller sees a single join.
        QTest::newRow("the caller moving to a server channel stops the ringing")
            << EventCase{[this](Mirror &m) {
                             m.state->onEvent(voiceState(boris, 0, dm));
                             m.reset();
                         },
                         {voiceState(boris, club, lounge)},
                         1,
                         {},
                         {QStringLiteral("voice_state+joined:%1").arg(loungeId)},
                         [](Mirror &m) { QVERIFY(!m.state->incomingCall()); }};
        // Once the signed-in user is in the call there is nothing left to answer. The event is
        // still passed on as a join, now for anna herself.
        QTest::newRow("the user joining the call stops the ringing")
            << EventCase{[this](Mirror &m) {
                             m.state->onEvent(voiceState(boris, 0, dm));
                             m.reset();
                         },
                         {voiceState(anna, 0, dm)},
                         1,
                         {},
                         {QStringLiteral("voice_state+joined:%1").arg(dmId)},
                         [](Mirror &m) { QVERIFY(!m.state->incomingCall()); }};

        // A sent message ends its author's typing at once, without waiting for the entry to
        // expire. The id 1LL << 52 is far above the demo data's, so the message becomes the
        // channel's last one.
        QTest::newRow("message_create from a typing user clears the typing") << EventCase{
            [=](Mirror &m) {
                m.state->onEvent(eventOf("typing", {{"channelId", tavernId}, {"userId", egorId}}));
                m.reset();
            },
            {eventOf("message_create",
                     {{"message", QJsonObject{{"id", 1LL << 52},
                                              {"channelId", tavernId},
                                              {"author", m_service.store().userJson(egor)},
                                              {"content", "привет"},
                                              {"createdAt", "2026-12-15T10:00:00Z"}}}})},
            1,
            {},
            {},
            [tavernId](Mirror &m) {
                QVERIFY(m.state->typingUsers(tavernId).isEmpty());
                // Nobody types any more: the sweeper stops on its next tick.
                QTRY_VERIFY_WITH_TIMEOUT(!m.state->typingSweeperActive(), 1500);
                QCOMPARE(m.state->channelById(tavernId)->lastMessageId,
                         std::optional<qint64>(1LL << 52));
            }};
        // Role 7 is kept on the member although the role list was emptied just before; the ids are
        // not checked against the known roles. The count of 2 is taken before the reply to the
        // refresh can arrive.
        QTest::newRow("roles_update and member_roles") << EventCase{
            {},
            {eventOf("roles_update", {{"guildId", gamesId}, {"roles", QJsonArray{}}}),
             eventOf("member_roles",
                     {{"guildId", gamesId}, {"userId", egorId}, {"roleIds", QJsonArray{7}}})},
            2,
            {},
            {},
            [gamesId, egorId](Mirror &m) {
                const GuildPtr g = m.state->guildById(gamesId);
                QCOMPARE(g->members.at(egorId).roleIds, QList<qint64>{7});
                // The refresh the roles asked for brings the service's roles back.
                QTRY_VERIFY(!g->roles.isEmpty());
            }};
    }

    // In do-not-disturb neither a friend request nor a call makes a sound or a notification.
    void doNotDisturbSilences()
    {
        // The status is changed in the service before signing in, so that the mirror receives it
        // at the start. It is put back right after, ahead of the first QVERIFY: a failure there
        // returns early and would leave later tests with a silent user.
        m_service.store().user(anna)->status = QStringLiteral("dnd");
        auto m = mirror();
        m_service.store().user(anna)->status = QStringLiteral("online");
        QVERIFY(m);
        QVERIFY(m->state->doNotDisturb());
        // With the window away, a request would normally give a sound and a notification, as the
        // table shows, so the silence below cannot be put down to focus.
        m->state->setWindowFocused(false);
        m->reset();
        m->state->onEvent(friendEvent(zhenya, "incoming"));
        m->state->onEvent(voiceState(boris, 0, dm));
        QCOMPARE(m->desktop.calls(), QStringList());
        // The call is not merely quiet: it is not recorded as incoming at all. The friend request,
        // on the other hand, still enters the list.
        QVERIFY(!m->state->incomingCall());
        QCOMPARE(m->state->friends().last().user.id, zhenya);
    }

    // The edit highlight clears itself at 950 ms, the removal finishes at 230 ms; both survive
    // the history being dropped meanwhile.
    void timedMarks()
    {
        auto m = mirror();
        QVERIFY(m);
        auto history = m->loadNewest(lobby);
        // Must be a different message from the edited one, or its removal would interfere with the
        // highlight watched below.
        const qint64 first = history->messages().first().id;
        QJsonObject edited = messageJson(lastLobbyMessage);
        edited["content"] = QStringLiteral("исправлено");
        m->reset();
        m->state->onEvent(eventOf("message_update", {{"message", edited}}));
        m->state->onEvent(eventOf("message_delete", {{"channelId", lobby}, {"messageId", first}}));
        // One for each event. The timers have not fired yet, as the event loop has not run since
        // the reset.
        QCOMPARE(m->changes, 2);
        // The highlight ends 950 ms after the event. Asking for more than 800 ms from now leaves
        // 150 ms for the time already spent.
        QVERIFY(history->flashUntil().at(lastLobbyMessage) > m->state->now() + 800);
        QTRY_VERIFY_WITH_TIMEOUT(!history->byId(first), 1000);
        QVERIFY(history->removing().isEmpty());
        // Finishing the removal notifies once more, 2 + 1 = 3. The highlight has most of its time
        // left at this point, so the next line finds it still there.
        QCOMPARE(m->changes, 3);
        QVERIFY(!history->flashUntil().empty());
        QTRY_VERIFY_WITH_TIMEOUT(history->flashUntil().empty(), 1500);
        // Clearing the highlight is the fourth change. Both timed steps have to notify, otherwise
        // a view would go on showing the old state.
        QCOMPARE(m->changes, 4);

        // Timers of a dropped history find nothing and do no harm.
        m->state->onEvent(eventOf("message_update", {{"message", edited}}));
        // Drops the lobby and its history while the new highlight's timer is still pending.
        m->state->onEvent(eventOf("channel_delete", {{"guildId", club}, {"channelId", lobby}}));
        // Longer than the 950 ms of the highlight, so its timer comes due within the wait.
        QTest::qWait(1000);
        QVERIFY(!m->state->historyOf(lobby));
    }

    // Texts in the log line of a refused event are quoted, so none can forge a line.
    void rejectedEventIsLoggedQuoted()
    {
        auto m = mirror();
        QVERIFY(m);
        // Has to be registered before the event, because the message is matched when it is logged;
        // QtTest fails the test if it never appears. The text names the field and the expected
        // type, but not the refused value.
        QTest::ignoreMessage(QtWarningMsg,
                             "event \"typing\" rejected: \"channelId: expected an integer\"");
        m->state->onEvent(eventOf("typing", {{"channelId", "1\n"}, {"userId", boris}}));
    }

    // Typing lasts 6 s; the one-second sweeper runs only while someone types.
    void typingExpires()
    {
        auto m = mirror();
        QVERIFY(m);
        QVERIFY(!m->state->typingSweeperActive());
        m->state->onEvent(eventOf("typing", {{"channelId", lobby}, {"userId", boris}}));
        // An id without a known user, sent to another channel so that it cannot affect the lobby's
        // count.
        m->state->onEvent(eventOf("typing", {{"channelId", news}, {"userId", 999999}}));
        QCOMPARE(m->state->typingUsers(lobby).size(), 1);
        QVERIFY(m->state->typingUsers(news).isEmpty()); // an unknown user is left out
        // Shifts the clock the mirror reads, so the six seconds need not be waited out. With the
        // 1200 ms below about 4.2 s have passed: the sweeper has had time for a tick and must
        // leave boris in place.
        m->clockOffset = 3000;
        QTest::qWait(1200);
        QCOMPARE(m->state->typingUsers(lobby).size(), 1);
        m->reset();
        // Together with the time really spent this is past 6 s, so the next tick finds the typing
        // expired. Waiting up to 1500 ms leaves room for that one-second tick.
        m->clockOffset = 6000;
        QTRY_VERIFY_WITH_TIMEOUT(!m->state->typingSweeperActive(), 1500);
        QVERIFY(m->state->typingUsers(lobby).isEmpty());
        // Listeners are told once when the typing runs out. Without this a view would keep showing
        // it, as no event announces the end.
        QCOMPARE(m->changes, 1);
    }

    void dispatch()
    {
        QFETCH(EventCase, c);
        auto m = mirror();
        QVERIFY(m);
        if (c.setup) {
            c.setup(*m);
            // QVERIFY inside a setup returns from the lambda only, so a failure there has to be
            // picked up here; otherwise the row would go on from a broken state.
            if (QTest::currentTestFailed())
                return;
        }
        // Discards what signing in and the setup have recorded, so the comparisons see the row's
        // events alone.
        m->reset();
        // as_const keeps the range loop from detaching the shared list and copying it.
        for (const QJsonObject &event : std::as_const(c.events))
            m->state->onEvent(event);
        QCOMPARE(m->changes, c.notifications);
        QCOMPARE(m->desktop.calls(), c.desktop);
        QCOMPARE(voiceCalls(m->voice), c.voice);
        if (c.check)
            c.check(*m);
    }
};

// The tests need an event loop for timers and replies but no windows, so a core application is
// enough. The moc include below is required because a Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestAppEvents)
#include "tst_app_events.moc"
