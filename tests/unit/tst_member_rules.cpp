// The member list's rules: which group each member lands in, the order of groups and names,
// the captions, the name colour and the line under the name.
#include "member_rules.h"

#include <QTest>

using namespace orvell;
using namespace orvell::members;

namespace {

// Name colours are opaque ARGB, while the roles in fixture() hold plain RGB: 0xff0000 on Admin has
// to come out as 0xffff0000.
constexpr quint32 kRed = 0xffff0000;
constexpr quint32 kBlue = 0xff0000ff;

Role role(qint64 id, const QString &name, int position, bool hoist, std::optional<int> color)
{
    Role r;
    r.id = id;
    r.name = name;
    r.position = position;
    r.hoist = hoist;
    r.color = color;
    return r;
}

// Roles: "Admin" (hoisted, red, 10), "Mod" (hoisted, no colour, 5), "Painter" (not hoisted,
// blue, 20), "Quiet" (not hoisted, no colour, 1). Voice channel 50 "lounge".
Guild fixture()
{
    Guild guild;
    guild.id = 1;
    // withMembers() numbers people from 100, so the member on the first line is the owner in these
    // tests.
    guild.ownerId = 100;
    guild.roles = {role(1, QStringLiteral("Admin"), 10, true, 0xff0000),
                   role(2, QStringLiteral("Mod"), 5, true, std::nullopt),
                   role(3, QStringLiteral("Painter"), 20, false, 0x0000ff),
                   role(4, QStringLiteral("Quiet"), 1, false, std::nullopt)};
    auto lounge = std::make_shared<Channel>();
    lounge->id = 50;
    lounge->guildId = 1;
    lounge->name = QStringLiteral("lounge");
    lounge->kind = ChannelKind::voice;
    guild.channels = QList<ChannelPtr>{lounge};
    return guild;
}

// Keys are lower case, unlike the role names. A name missing here would give role id 0, which no
// role in fixture() has.
const QHash<QString, qint64> kRoleIds{{QStringLiteral("admin"), 1},
                                      {QStringLiteral("mod"), 2},
                                      {QStringLiteral("painter"), 3},
                                      {QStringLiteral("quiet"), 4}};

// Members written "name|role,role|presence"; user ids count up from 100.
Guild withMembers(const QStringList &lines)
{
    Guild guild = fixture();
    qint64 id = 100;
    for (const QString &line : lines) {
        // Empty parts are kept here, so "bea||online" still splits into three and the presence
        // stays at index 2. Both bars must be present in a line.
        const QStringList parts = line.split(u'|');
        Member member;
        member.user.id = id++;
        member.user.displayName = parts.at(0);
        // Without SkipEmptyParts an empty role list would split into one empty name and give the
        // member a role id of 0.
        for (const QString &name : parts.at(1).split(u',', Qt::SkipEmptyParts))
            member.roleIds.append(kRoleIds.value(name));
        member.presence = parsePresence(parts.at(2));
        guild.members.emplace(member.user.id, member);
    }
    return guild;
}

// The presence comes through a callback, separate from the guild. Here it reads back what
// withMembers() stored, so the table alone decides who is online.
QList<MemberListRow> rowsOf(const Guild &guild)
{
    return memberRows(guild, [&](qint64 id) { return guild.members.at(id).presence; });
}

QStringList texts(const QList<MemberListRow> &rows)
{
    QStringList list;
    for (const MemberListRow &row : rows)
        list.append(row.text);
    return list;
}

// Returns a reference into the list passed in, so a caller that passes a temporary list must copy
// the row within the same statement. Captions are skipped, and a missing name ends the test
// program, as there is no row to return.
const MemberListRow &rowNamed(const QList<MemberListRow> &rows, const QString &name)
{
    for (const MemberListRow &row : rows) {
        if (!row.caption && row.text == name)
            return row;
    }
    qFatal("no row named %s", qPrintable(name));
}

} // namespace

class MemberRulesTest : public QObject {
    Q_OBJECT

private slots:
    void grouping_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("rows");

        // Admin is at position 10 and Mod at 5, so Ann is listed once, under Admin. The caption is
        // the role name in capitals with the member count.
        QTest::newRow("two hoisted roles: only the higher")
            << QStringList{"Ann|mod,admin|online"} << QStringList{"ADMIN — 1", "Ann"};
        // Being offline outweighs a hoisted role, so no ADMIN caption appears.
        QTest::newRow("offline with a hoisted role")
            << QStringList{"Bob|admin|offline"} << QStringList{"НЕ В СЕТИ — 1", "Bob"};
        // Painter has the highest position, 20, but is not hoisted, so Eve falls into the general
        // online group. Do not disturb counts as online.
        QTest::newRow("roles that are not hoisted make no group")
            << QStringList{"Eve|painter,quiet|dnd"} << QStringList{"В СЕТИ — 1", "Eve"};
        // zed is an offline admin and is counted under offline, which leaves ADMIN at 2. Sorting
        // by character code would put Cid before ann and Abe, Amy ahead of lower-case names;
        // ignoring case gives ann, Cid and Amy, zed.
        QTest::newRow("groups by role position, names ignoring case, empty groups left out")
            << QStringList{"dan|mod|online", "Cid|admin|idle",    "ann|admin|dnd", "bea||online",
                           "Abe||online",    "zed|admin|offline", "Amy||offline"}
            << QStringList{"ADMIN — 2", "ann", "Cid",           "MOD — 1", "dan", "В СЕТИ — 2",
                           "Abe",       "bea", "НЕ В СЕТИ — 2", "Amy",     "zed"};
        QTest::newRow("nobody") << QStringList{} << QStringList{};
    }

    void grouping()
    {
        QFETCH(QStringList, members);
        QFETCH(QStringList, rows);
        QCOMPARE(texts(rowsOf(withMembers(members))), rows);
    }

    // Captions have their own keys, none equal to a user's, and only the first has no space
    // above it; the owner is marked.
    void captionsAndFlags()
    {
        // Own gets id 100 and is therefore the owner. The three members land in three different
        // groups, so three captions are expected.
        const QList<MemberListRow> rows =
            rowsOf(withMembers({"Own|admin|online", "Ben||online", "Cy||offline"}));
        QList<qint64> captionKeys;
        QList<bool> gaps;
        for (const MemberListRow &row : rows) {
            if (row.caption) {
                captionKeys.append(row.key);
                gaps.append(row.gapBefore);
            }
        }
        QCOMPARE(captionKeys, (QList<qint64>{roleGroup(1), kOnlineGroup, kOfflineGroup}));
        QCOMPARE(gaps, (QList<bool>{false, true, true}));
        QVERIFY(rowNamed(rows, "Own").owner);
        QVERIFY(!rowNamed(rows, "Ben").owner);
        QVERIFY(rowNamed(rows, "Cy").offline);
        QVERIFY(!rowNamed(rows, "Ben").offline);
    }

    void nameColor_data()
    {
        QTest::addColumn<QString>("roles");
        QTest::addColumn<quint32>("color"); // 0: the default colour

        QTest::newRow("no roles") << "" << 0u;
        QTest::newRow("colourless roles") << "mod,quiet" << 0u;
        QTest::newRow("hoisted coloured role") << "admin,mod" << kRed;
        // Painter at 20 outranks Admin at 10, so blue wins. Hoisting decides the group but has no
        // say in the colour.
        QTest::newRow("higher coloured role decides though not hoisted")
            << "admin,painter" << kBlue;
        QTest::newRow("colourless higher role is passed over") << "quiet,mod,admin" << kRed;
    }

    void nameColor()
    {
        QFETCH(QString, roles);
        QFETCH(quint32, color);
        // The row is copied, not bound to a reference, because the list from rowsOf() is gone at
        // the end of this statement.
        const MemberListRow row =
            rowNamed(rowsOf(withMembers({"Ann|" + roles + "|online"})), "Ann");
        // Role colours are opaque, so their top byte is 0xff and 0 cannot be mistaken for one of
        // them.
        QCOMPARE(row.nameColor.value_or(0u), color);
    }

    void secondLine_data()
    {
        QTest::addColumn<qint64>("voiceChannel"); // 0: not in a call
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("presence");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("voice");

        QTest::newRow("voice channel beats custom status") << qint64(50) << "busy"
                                                           << "online"
                                                           << "lounge" << true;
        // Channel 77 is not among the guild's channels, so a general text, "in voice", takes the
        // place of the channel name and inVoice stays true.
        QTest::newRow("unknown voice channel") << qint64(77) << ""
                                               << "idle"
                                               << "В голосовом" << true;
        // Being offline hides a custom status but not a call: the channel name is still shown.
        QTest::newRow("offline but in a call") << qint64(50) << ""
                                               << "offline"
                                               << "lounge" << true;
        QTest::newRow("custom status") << qint64(0) << "busy"
                                       << "dnd"
                                       << "busy" << false;
        QTest::newRow("offline hides the custom status") << qint64(0) << "busy"
                                                         << "offline"
                                                         << "" << false;
        QTest::newRow("nothing to say") << qint64(0) << ""
                                        << "online"
                                        << "" << false;
    }

    void secondLine()
    {
        QFETCH(qint64, voiceChannel);
        QFETCH(QString, status);
        QFETCH(QString, presence);
        QFETCH(QString, text);
        QFETCH(bool, voice);

        Guild guild = withMembers({"Ann||" + presence});
        Member &ann = guild.members.at(100);
        // An empty column leaves customStatus untouched, so these rows cover a status that was not
        // set, not one set to an empty string.
        if (!status.isEmpty())
            ann.user.customStatus = status;
        // The voice state is stored under the user's id, 100, the same id under which Ann is in
        // members.
        if (voiceChannel != 0)
            guild.voiceStates.emplace(100, VoiceState{100, 1, voiceChannel, false, false});

        const MemberListRow row = rowNamed(rowsOf(guild), "Ann");
        QCOMPARE(row.secondLine, text);
        QCOMPARE(row.inVoice, voice);
    }
};

QTEST_GUILESS_MAIN(MemberRulesTest)
#include "tst_member_rules.moc"
