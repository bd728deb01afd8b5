// The channel sidebar's rules: rights, which channels and threads show, the order of rows,
// the menus' entries, and what a drop moves where.
#include "sidebar_rules.h"

#include <QTest>

using namespace orvell;
using namespace orvell::sidebar;

namespace {

// A fixed present, in UTC. Thread ages are counted back from it and the views get it as their now,
// so the results do not depend on the clock.
const QDateTime kNow = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);

// Makes a channel of guild 1. The returned pointer lets fixture() set the unread, muted and thread
// details afterwards.
ChannelPtr channel(qint64 id, const QString &name, ChannelKind kind, std::optional<qint64> category,
                   int position)
{
    auto c = std::make_shared<Channel>();
    c->id = id;
    c->guildId = 1;
    c->name = name;
    c->kind = kind;
    c->categoryId = category;
    c->position = position;
    return c;
}

// Unread means that the last message, 10, is newer than the last one read, 5. Channels that do not
// pass through here count as read.
void setUnread(Channel &c)
{
    c.lastMessageId = 10;
    c.lastReadId = 5;
}

// Uncategorised: "general" (text), "lounge" (voice). Category 100 "Игры": "news" (unread),
// "quiet", "hushed" (unread, muted), voice "room" (one person), voice "empty". Category 200
// "Учёба": "lessons" with threads "fresh" (active an hour ago), "old" (73 hours ago), "old-unread"
// (73 hours ago, unread).
Guild fixture()
{
    Guild guild;
    guild.id = 1;
    guild.name = QStringLiteral("Клуб");
    guild.categories = {Category{100, QStringLiteral("Игры"), 0},
                        Category{200, QStringLiteral("Учёба"), 1}};
    QList<ChannelPtr> list;
    // Positions out of order on purpose: voice sorts after text whatever its position.
    list << channel(2, QStringLiteral("lounge"), ChannelKind::voice, std::nullopt, 0)
         << channel(1, QStringLiteral("general"), ChannelKind::text, std::nullopt, 5);
    list << channel(11, QStringLiteral("news"), ChannelKind::text, 100, 0)
         << channel(12, QStringLiteral("quiet"), ChannelKind::text, 100, 1)
         << channel(13, QStringLiteral("hushed"), ChannelKind::text, 100, 2)
         << channel(14, QStringLiteral("room"), ChannelKind::voice, 100, 0)
         << channel(15, QStringLiteral("empty"), ChannelKind::voice, 100, 1);
    // The indices depend on the order above: list[2] is "news" and list[4] is "hushed". A channel
    // inserted before them shifts both.
    setUnread(*list[2]);
    setUnread(*list[4]);
    list[4]->muted = true;
    list << channel(21, QStringLiteral("lessons"), ChannelKind::text, 200, 0);
    // Adds a thread under "lessons" and returns it, so that it can still be marked unread once it
    // is in the list.
    const auto thread = [&](qint64 id, const QString &name, int hoursAgo) {
        ChannelPtr t = channel(id, name, ChannelKind::thread, 200, 0);
        t->parentId = 21;
        // 73 hours ago is kNow minus 73 * 3600 = 262,800 seconds.
        t->lastActivityAt = kNow.addSecs(-hoursAgo * 3600);
        list << t;
        return t;
    };
    thread(31, QStringLiteral("fresh"), 1);
    // The next two threads have the same age, so only the unread mark can make one show and the
    // other not.
    thread(32, QStringLiteral("old"), 73);
    setUnread(*thread(33, QStringLiteral("old-unread"), 73));
    guild.channels = list;
    // A person's row needs both a known member and a voice state, so user 7 gets the two.
    Member member;
    member.user.id = 7;
    member.user.displayName = QStringLiteral("Борис");
    guild.members.emplace(7, member);
    // User 7 of guild 1 sits in channel 14, "room", with the microphone off and not deafened.
    // rowStates() reads both flags back.
    guild.voiceStates.emplace(7, VoiceState{7, 1, 14, true, false});
    // A voice state of someone who is not a known member shows no row.
    guild.voiceStates.emplace(8, VoiceState{8, 1, 14, false, false});
    return guild;
}

QStringList names(const QList<Row> &rows)
{
    QStringList result;
    // Categories are put in capitals, so that a plain list of names also tells headings from
    // channels: "Игры" becomes "ИГРЫ".
    for (const Row &row : rows)
        result << (row.kind == RowKind::category ? row.name.toUpper() : row.name);
    return result;
}

} // namespace

class TestSidebarRules : public QObject {
    Q_OBJECT

private slots:
    void rights_data()
    {
        // Each row but the first sets a single bit, which shows what that bit grants by itself.
        // Administrator is the one that grants all three rights.
        QTest::addColumn<qint64>("permissions");
        QTest::addColumn<bool>("manageChannels");
        QTest::addColumn<bool>("openSettings");
        QTest::addColumn<bool>("manageServer");
        QTest::newRow("none") << qint64(0) << false << false << false;
        QTest::newRow("administrator") << qint64(1) << true << true << true;
        QTest::newRow("manage server") << qint64(2) << false << true << true;
        QTest::newRow("manage channels") << qint64(4) << true << false << false;
        QTest::newRow("kick") << qint64(8) << false << true << false;
        QTest::newRow("ban") << qint64(16) << false << true << false;
        QTest::newRow("manage messages") << qint64(32) << false << false << false;
        QTest::newRow("roles") << qint64(64) << false << true << false;
        QTest::newRow("expressions") << qint64(128) << false << true << false;
        // Neither this bit nor the one for messages opens the settings on its own.
        QTest::newRow("audit log") << qint64(256) << false << false << false;
    }
    void rights()
    {
        QFETCH(qint64, permissions);
        // The second argument is the owner's id and the third the user's. As 5 and 6 differ, the
        // rights checked here come from the bits and not from ownership.
        const Rights rights = rightsOf(permissions, 5, 6);
        QTEST(rights.manageChannels, "manageChannels");
        QTEST(rights.openSettings, "openSettings");
        QTEST(rights.manageServer, "manageServer");
        QVERIFY(!rights.owner);
        QVERIFY(rightsOf(permissions, 6, 6).owner);
        // Two zero ids are equal, but they must not make an owner.
        QVERIFY(!rightsOf(permissions, 0, 0).owner);
    }

    void rows_data()
    {
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<QList<qint64>>("collapsed");
        QTest::addColumn<QStringList>("expected");
        // Text channels come before voice ones, and people follow the voice channel they are in:
        // "Борис" comes right after "room". The thread "old" is missing, since a read thread 73
        // hours old is past the age limit, while "fresh" at one hour is not.
        const QStringList open{"general", "lounge", "ИГРЫ",      "news",  "quiet",
                               "hushed",  "room",   "Борис",     "empty", "УЧЁБА",
                               "lessons", "fresh",  "old-unread"};
        // Channel 1 has no category, so having it open has no effect on what a collapsed category
        // shows.
        QTest::newRow("expanded") << qint64(1) << QList<qint64>{} << open;
        // Collapsed: the unread, unmuted channel and the occupied voice channel stay.
        QTest::newRow("collapsed") << qint64(1) << QList<qint64>{100, 200}
                                   << QStringList{"general", "lounge", "ИГРЫ",  "news",
                                                  "room",    "Борис",  "УЧЁБА", "old-unread"};
        // The open channel always shows, and its thread parent only through the thread rule.
        QTest::newRow("collapsed, open inside")
            << qint64(12) << QList<qint64>{100}
            << QStringList{"general", "lounge", "ИГРЫ",    "news",  "quiet",     "room",
                           "Борис",   "УЧЁБА",  "lessons", "fresh", "old-unread"};
        // Thread 32 is old and read, and its category is collapsed, yet it shows because it is
        // open. Its parent "lessons" and the thread "fresh" are read, so they stay hidden.
        QTest::newRow("old thread selected")
            << qint64(32) << QList<qint64>{200}
            << QStringList{"general", "lounge", "ИГРЫ",  "news",  "quiet", "hushed",
                           "room",    "Борис",  "empty", "УЧЁБА", "old",   "old-unread"};
    }
    void rows()
    {
        QFETCH(qint64, selected);
        QFETCH(QList<qint64>, collapsed);
        // No voice channel and no speaking callback are set here: the list has to be built without
        // them, even with a person in a voice channel.
        View view;
        view.selectedId = selected;
        view.collapsed = QSet<qint64>(collapsed.cbegin(), collapsed.cend());
        view.now = kNow;
        // Qualified, because the test's own name hides the function. The menu and microphone tests
        // below do the same.
        QTEST(names(sidebar::rows(fixture(), view)), "expected");
    }

    void rowStates()
    {
        View view;
        // Channel 11 is unread in the fixture, so it can show that being open takes the mark away.
        view.selectedId = 11;
        view.voiceChannelId = 14;
        view.now = kNow;
        // Asked by user id; only user 7 speaks.
        view.speaking = [](qint64 user) { return user == 7; };
        const QList<Row> list = sidebar::rows(fixture(), view);
        // Finds a row by name and copies it. The name has to be in the list, as the result of the
        // search is dereferenced, and the first match wins, so the fixture's names have to be
        // unique.
        const auto find = [&](const QString &name) {
            return *std::find_if(list.cbegin(), list.cend(),
                                 [&](const Row &row) { return row.name == name; });
        };
        // The open channel carries no mark and counts no mentions; a muted one is never marked.
        QVERIFY(find("news").active && !find("news").unread);
        QVERIFY(!find("hushed").unread && find("hushed").muted);
        // The counterpart of the two checks above: unread, not open and not muted, so the mark
        // stays.
        QVERIFY(find("old-unread").unread);
        // The connected voice channel is the active one, and its people may speak.
        QVERIFY(find("room").active);
        // Neither open nor connected, so not active.
        QVERIFY(!find("general").active);
        const Row boris = find("Борис");
        QCOMPARE(boris.kind, RowKind::voiceMember);
        // Speaking comes from the view's callback, the two flags from the voice state. The row
        // carries them side by side, and a muted microphone does not clear the speaking flag.
        QVERIFY(boris.speaking && boris.micMuted && !boris.deafened);
        // A person's row refers to the voice channel, 14, and not to the user, 7.
        QCOMPARE(boris.itemId, qint64(14));
        // Keys differ across kinds even where ids meet.
        QVERIFY(rowKey(RowKind::category, 14) != rowKey(RowKind::channel, 14));
        // The third argument is the user. The same person in another channel is another row.
        QVERIFY(rowKey(RowKind::voiceMember, 14, 7) != rowKey(RowKind::voiceMember, 15, 7));
        // A set drops duplicates, so equal sizes mean that no two rows share a key.
        QSet<qint64> keys;
        for (const Row &row : list)
            keys.insert(row.key);
        QCOMPARE(keys.size(), list.size());

        // The channel list is set but empty, which gives a single row of its own kind instead of
        // no rows at all.
        Guild bare;
        bare.channels = QList<ChannelPtr>();
        const QList<Row> empty = sidebar::rows(bare, view);
        QCOMPARE(empty.size(), 1);
        QCOMPARE(empty.constFirst().kind, RowKind::empty);
    }

    void serverMenu_data()
    {
        QTest::addColumn<qint64>("permissions");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QStringList>("expected");
        // The notification entries and their divider, which stand in each expected menu between
        // the management entries and the mute switch.
        const QStringList tail{"divider", "notify:all", "notify:mentions", "notify:none"};
        QTest::newRow("member") << qint64(0) << false << false << false
                                << (QStringList{"invite"} + tail +
                                    QStringList{"mute", "divider", "leave"});
        // Each flag changes its own entry: unread adds "markRead", muted turns "mute" into
        // "unmute", and the owner gets "delete" in place of "leave". Bit 1 grants the rights
        // behind "settings" and the three create entries.
        QTest::newRow("owner, unread, muted")
            << qint64(1) << true << true << true
            << (QStringList{"invite", "markRead", "settings", "createText", "createVoice",
                            "createCategory"} +
                tail + QStringList{"unmute", "divider", "delete"});
        // Bit 8 opens the settings but does not manage channels, so "settings" appears without the
        // create entries.
        QTest::newRow("kick only")
            << qint64(8) << false << false << false
            << (QStringList{"invite", "settings"} + tail + QStringList{"mute", "divider", "leave"});
        // Bit 256 grants none of the rights, so the menu is the same as a plain member's.
        QTest::newRow("audit log only")
            << qint64(256) << false << false << false
            << (QStringList{"invite"} + tail + QStringList{"mute", "divider", "leave"});
    }
    void serverMenu()
    {
        QFETCH(qint64, permissions);
        QFETCH(bool, owner);
        QFETCH(bool, unread);
        QFETCH(bool, muted);
        Guild guild;
        guild.ownerId = 6;
        guild.muted = muted;
        // The guild has no channels set here, so the unread state has to come from this flag.
        guild.hasUnreadSummary = unread;
        // User 6 is the owner, user 9 is somebody else.
        QTEST(sidebar::serverMenu(guild, rightsOf(permissions, guild.ownerId, owner ? 6 : 9)),
              "expected");
    }

    void channelMenu_data()
    {
        QTest::addColumn<bool>("voice");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<QStringList>("expected");
        // Without rights the menu holds nothing but the mute switch. Voice channels do not have
        // that either, so theirs is empty.
        QTest::newRow("text") << false << false << false << QStringList{"mute"};
        QTest::newRow("muted text") << false << true << false << QStringList{"unmute"};
        QTest::newRow("voice") << true << false << false << QStringList{};
        // Managing channels adds the other entries; "slowmode" is for text channels and is missing
        // from the voice row below.
        QTest::newRow("text, manager")
            << false << false << true << QStringList{"mute", "rename", "slowmode", "delete"};
        QTest::newRow("voice, manager") << true << false << true << QStringList{"rename", "delete"};
    }
    void channelMenu()
    {
        QFETCH(bool, voice);
        QFETCH(bool, muted);
        QFETCH(bool, manager);
        Channel c;
        c.kind = voice ? ChannelKind::voice : ChannelKind::text;
        c.muted = muted;
        // Bit 4 is the right to manage channels. Owner 0 and user 1 differ, so ownership plays no
        // part.
        QTEST(sidebar::channelMenu(c, rightsOf(manager ? 4 : 0, 0, 1)), "expected");
        // The category menu has entries just for those who may manage channels.
        QCOMPARE(categoryMenu(rightsOf(manager ? 4 : 0, 0, 1)).isEmpty(), !manager);
    }

    void drops_data()
    {
        // An item is named by a flag, category or channel, together with its id. For channels the
        // index counts from 0 within the target category's run of the same kind, text or voice.
        QTest::addColumn<bool>("draggedCategory");
        QTest::addColumn<qint64>("dragged");
        QTest::addColumn<bool>("targetCategory");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint64>("category"); // 0: none
        QTest::addColumn<int>("index");
        // Text and voice form separate runs, so a channel of one kind cannot take a place in the
        // other.
        QTest::newRow("voice onto text")
            << false << qint64(14) << false << qint64(11) << false << qint64(0) << 0;
        QTest::newRow("onto itself")
            << false << qint64(11) << false << qint64(11) << false << qint64(0) << 0;
        // The dragged channel takes the target's place: 11, 12, 13 becomes 12, 13, 11, which puts
        // 11 at index 2.
        QTest::newRow("text down")
            << false << qint64(11) << false << qint64(13) << true << qint64(100) << 2;
        // The same rule upwards: 13 lands at index 0, giving 13, 11, 12.
        QTest::newRow("text up") << false << qint64(13) << false << qint64(11) << true
                                 << qint64(100) << 0;
        // Channel 1 has no category and takes over that of its target. It lands at index 1: 11, 1,
        // 12, 13.
        QTest::newRow("text from elsewhere")
            << false << qint64(1) << false << qint64(12) << true << qint64(100) << 1;
        // In the voice run 14 is at 0 and 15 at 1. The three text channels before them are not
        // counted.
        QTest::newRow("voice onto voice")
            << false << qint64(2) << false << qint64(15) << true << qint64(100) << 1;
        // The run holds 14 and 15, so its end is index 2.
        QTest::newRow("voice onto a category: end of its voice run")
            << false << qint64(2) << true << qint64(100) << true << qint64(100) << 2;
        // Category 200 has one text channel, 21, so the end is 1. Counting its three threads as
        // well would give 4.
        QTest::newRow("text onto a category: end of its text run")
            << false << qint64(1) << true << qint64(200) << true << qint64(200) << 1;
        QTest::newRow("category onto itself")
            << true << qint64(100) << true << qint64(100) << false << qint64(0) << 0;
        // The index is now the place among the categories: 200 takes that of 100, which is 0. A
        // category does not go into another, so the category column is 0.
        QTest::newRow("category onto another")
            << true << qint64(200) << true << qint64(100) << true << qint64(0) << 0;
        QTest::newRow("category onto a channel")
            << true << qint64(200) << false << qint64(11) << false << qint64(0) << 0;
        // Channel 31 is a thread, which cannot be dragged at all, not even onto a category that
        // takes text and voice channels.
        QTest::newRow("a thread") << false << qint64(31) << true << qint64(100) << false
                                  << qint64(0) << 0;
    }
    void drops()
    {
        QFETCH(bool, draggedCategory);
        QFETCH(qint64, dragged);
        QFETCH(bool, targetCategory);
        QFETCH(qint64, target);
        QFETCH(bool, accepted);
        const Guild guild = fixture();
        // accepts() and dropMove() have to agree: an accepted target yields a move and a refused
        // one does not.
        QCOMPARE(accepts(guild, {draggedCategory, dragged}, {targetCategory, target}), accepted);
        const std::optional<Move> move =
            dropMove(guild, {draggedCategory, dragged}, {targetCategory, target});
        QCOMPARE(move.has_value(), accepted);
        // A refused drop has no move to look into, and the last two columns of its row go unused.
        if (!move)
            return;
        QCOMPARE(move->category, draggedCategory);
        QCOMPARE(move->id, dragged);
        // The data writes 0 for no category, so an absent value is mapped to it.
        QTEST(move->categoryId.value_or(0), "category");
        QTEST(move->index, "index");
    }

    void micButton_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("deafened");
        QTest::addColumn<bool>("pushToTalk");
        QTest::addColumn<bool>("held");
        // Red is compared with the button's muted state and green with its talking state.
        QTest::addColumn<bool>("red");
        QTest::addColumn<bool>("green");
        QTest::addColumn<QString>("tooltip");
        const QString unmute = QStringLiteral("Включить микрофон");
        QTest::newRow("open") << false << false << false << false << false << false
                              << QStringLiteral("Выключить микрофон");
        QTest::newRow("muted") << true << false << false << false << true << false << unmute;
        // Deafened offers the microphone back even though it is not muted itself.
        QTest::newRow("deafened") << false << true << false << false << true << false << unmute;
        // Holding the key does not get past the mute: the button stays red, and the tooltip offers
        // to turn the microphone on.
        QTest::newRow("muted beats push-to-talk")
            << true << false << true << true << true << false << unmute;
        // Waiting for the key does not count as muted, so the button has neither colour.
        QTest::newRow("push-to-talk")
            << false << false << true << false << false << false << QStringLiteral("Push-to-talk");
        // The one green row: push-to-talk is on, the key is held, and the user is neither muted
        // nor deafened.
        QTest::newRow("push-to-talk held") << false << false << true << true << false << true
                                           << QStringLiteral("Push-to-talk — говорите");
    }
    void micButton()
    {
        QFETCH(bool, muted);
        QFETCH(bool, deafened);
        QFETCH(bool, pushToTalk);
        QFETCH(bool, held);
        const MicButton button = sidebar::micButton(muted, deafened, pushToTalk, held);
        // This state is also set by being deafened, with the microphone itself not muted.
        QTEST(button.muted, "red");
        QTEST(button.talking, "green");
        QTEST(button.tooltip, "tooltip");
    }
};

QTEST_GUILESS_MAIN(TestSidebarRules)
#include "tst_sidebar_rules.moc"
