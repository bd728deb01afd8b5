// The server settings window's rules: which tabs rights open and which stays open, the role
// editor's interlock and positions, the member list's filter and buttons, what a save sends.
#include "admin_rules.h"

#include <QTest>

using namespace orvell;
using namespace orvell::admin;

// A slot whose name ends in _data fills a table, and the slot with the same name without that
// ending runs once for each row, so a new case is usually just a new row. The rules are called as
// plain functions and values, with no store or window behind them. Rights are written as raw bits,
// and the row names tell which is which: 1 administrator, 2 server, 8 kick, 16 ban, 64 roles, 128
// expressions, 256 audit.
class TestAdminRules : public QObject {
    Q_OBJECT

    static QStringList labels(const QList<TabEntry> &tabs)
    {
        QStringList list;
        for (const TabEntry &tab : tabs)
            list << tab.label;
        return list;
    }

    // The name is made from the id and the other fields keep their defaults, since the ordering
    // and selection checks look only at id and position.
    static Role role(qint64 id, int position)
    {
        Role r;
        r.id = id;
        r.position = position;
        r.name = QString::number(id);
        return r;
    }

private slots:
    // The members tab is expected in every row, even with no rights at all. The two lists run in
    // parallel: a section is repeated for each tab under it, so both must have the same length.
    void tabsFollowRights_data()
    {
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("nothing") << qint64(0) << QStringList{"Участники"}
                                 << QStringList{"УЧАСТНИКИ"};
        QTest::newRow("kick only")
            << qint64(8) << QStringList{"Участники"} << QStringList{"УЧАСТНИКИ"};
        // The kick bit alone opened nothing extra in the row above, so the second tab here comes
        // from bit 16.
        QTest::newRow("ban") << qint64(8 | 16) << QStringList{"Участники", "Баны"}
                             << QStringList{"УЧАСТНИКИ", "УЧАСТНИКИ"};
        QTest::newRow("audit") << qint64(256) << QStringList{"Участники", "Журнал аудита"}
                               << QStringList{"УЧАСТНИКИ", "УЧАСТНИКИ"};
        QTest::newRow("manage server")
            << qint64(2) << QStringList{"Обзор", "Участники"} << QStringList{"СЕРВЕР", "УЧАСТНИКИ"};
        QTest::newRow("roles") << qint64(64) << QStringList{"Роли", "Участники"}
                               << QStringList{"СЕРВЕР", "УЧАСТНИКИ"};
        QTest::newRow("expressions")
            << qint64(128) << QStringList{"Эмодзи", "Стикеры", "Звуки", "Участники"}
            << QStringList{"ОФОРМЛЕНИЕ", "ОФОРМЛЕНИЕ", "ОФОРМЛЕНИЕ", "УЧАСТНИКИ"};
        // Bit 1 is the only one set, yet all eight tabs are expected: the administrator right has
        // to stand in for each of the others.
        QTest::newRow("administrator")
            << qint64(1) << QStringList{"Обзор", "Роли",      "Эмодзи", "Стикеры",
                                        "Звуки", "Участники", "Баны",   "Журнал аудита"}
            << QStringList{"СЕРВЕР",     "СЕРВЕР",    "ОФОРМЛЕНИЕ", "ОФОРМЛЕНИЕ",
                           "ОФОРМЛЕНИЕ", "УЧАСТНИКИ", "УЧАСТНИКИ",  "УЧАСТНИКИ"};
        QTest::newRow("manage channels and messages opens nothing more")
            << qint64(4 | 32) << QStringList{"Участники"} << QStringList{"УЧАСТНИКИ"};
    }
    void tabsFollowRights()
    {
        QFETCH(qint64, mask);
        QFETCH(QStringList, tabs);
        QFETCH(QStringList, sections);
        const QList<TabEntry> built = settingsTabs(mask);
        // Whole lists are compared, so a tab in the wrong place fails just as a missing one does.
        QCOMPARE(labels(built), tabs);
        QStringList builtSections;
        for (const TabEntry &tab : built)
            builtSections << tab.section;
        QCOMPARE(builtSections, sections);
    }

    // The open tab is remembered by what it is: an earlier tab going away keeps the same page
    // open; only when the open one goes does the selection move to a neighbour.
    void openTabIsKeptByKey_data()
    {
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<int>("remembered"); // 0: none
        QTest::addColumn<int>("lastRow");
        QTest::addColumn<int>("row");
        // With nothing remembered and a last row of -1, the result is still a real row, the first
        // one.
        QTest::newRow("first opening") << qint64(1) << 0 << -1 << 0;
        QTest::newRow("still there") << qint64(1) << int(Tab::bans) << 6 << 6;
        // Roles went away above "Баны": the row moves up, the page stays.
        QTest::newRow("earlier tab gone") << qint64(2 | 16 | 256) << int(Tab::bans) << 3 << 2;
        // "Роли" itself went away while open at row 1: its neighbour at that row.
        QTest::newRow("open tab gone") << qint64(2 | 16) << int(Tab::roles) << 1 << 1;
        // Mask 0 leaves only the members tab, so the old row 7 is pulled back to 0.
        QTest::newRow("open tab gone at the end") << qint64(0) << int(Tab::audit) << 7 << 0;
        // Mask 16 gives two tabs, so the last valid row is 1 and 9 becomes 1. Nothing is
        // remembered here, so the row number alone decides.
        QTest::newRow("a stale row is clamped") << qint64(16) << 0 << 9 << 1;
    }
    void openTabIsKeptByKey()
    {
        QFETCH(qint64, mask);
        QFETCH(int, remembered);
        QFETCH(int, lastRow);
        QFETCH(int, row);
        // Zero can mean "none" in the table only as long as no tab used in a row has the enum
        // value 0.
        const std::optional<Tab> tab =
            remembered ? std::optional<Tab>(static_cast<Tab>(remembered)) : std::nullopt;
        QCOMPARE(openRow(settingsTabs(mask), tab, lastRow), row);
        // With no tabs there is no row to open, so the answer is -1 whatever was remembered. This
        // is checked again for each row of the table.
        QCOMPARE(openRow({}, tab, lastRow), -1);
    }

    // The header letter is the first character in upper case. The icon text is the first two
    // characters as typed, not the first letters of two words: "орвелл клуб" gives "ор".
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("two");
        QTest::newRow("plain") << "орвелл клуб"
                               << "О"
                               << "ор";
        QTest::newRow("one letter") << "x"
                                    << "X"
                                    << "x";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        // Leading spaces are skipped before characters are counted, otherwise the letter would be
        // blank.
        QTest::newRow("leading space") << "  ab"
                                       << "A"
                                       << "ab";
        // Whole grapheme clusters, never half a character.
        QTest::newRow("skin tone") << "👍🏽club"
                                   << "👍🏽"
                                   << "👍🏽c";
        // One flag is two code points, and each of those takes two UTF-16 units. Cutting by QChar
        // would split it, so two characters here means two whole flags, eight units.
        QTest::newRow("flag") << "🇷🇺🇫🇷x"
                              << "🇷🇺"
                              << "🇷🇺🇫🇷";
        // The accent is a separate code point after the "e". Upper-casing must keep it attached,
        // and the pair counts as one character.
        QTest::newRow("combining") << "e\u0301x"
                                   << "E\u0301"
                                   << "e\u0301x";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QFETCH(QString, two);
        QCOMPARE(headerLetter(name), letter);
        QCOMPARE(iconInitials(name), two);
    }

    // A field is sent only when its trimmed text differs from the stored one, which is "Club" for
    // the name and "Hi" for the welcome. The two are decided separately, so one can be sent
    // without the other.
    void overviewSends_data()
    {
        QTest::addColumn<QString>("nameText");
        QTest::addColumn<QString>("welcomeText");
        QTest::addColumn<QVariant>("name");    // invalid: not sent
        QTest::addColumn<QVariant>("welcome"); // invalid: not sent
        QTest::newRow("unchanged") << "Club"
                                   << "Hi" << QVariant() << QVariant();
        QTest::newRow("unchanged with spaces") << " Club "
                                               << "Hi  " << QVariant() << QVariant();
        QTest::newRow("renamed") << "New"
                                 << "Hi" << QVariant("New") << QVariant();
        QTest::newRow("blank name keeps the old, still saves the welcome")
            << "   "
            << "Welcome" << QVariant() << QVariant("Welcome");
        // Unlike a blank name, a blank welcome is a real change and is sent as an empty string.
        // QVariant("") is valid while QVariant() is not, which is how the table tells "send empty"
        // from "do not send".
        QTest::newRow("cleared welcome") << "Club"
                                         << " " << QVariant() << QVariant("");
        QTest::newRow("both") << "New "
                              << " Bye" << QVariant("New") << QVariant("Bye");
    }
    void overviewSends()
    {
        QFETCH(QString, nameText);
        QFETCH(QString, welcomeText);
        QFETCH(QVariant, name);
        QFETCH(QVariant, welcome);
        const OverviewSave save = overviewSave("Club", "Hi", nameText, welcomeText);
        // Presence is checked before the value, because an optional that should be empty and one
        // holding an empty string would otherwise look alike.
        QCOMPARE(save.name.has_value(), name.isValid());
        if (save.name)
            QCOMPARE(*save.name, name.toString());
        QCOMPARE(save.welcome.has_value(), welcome.isValid());
        if (save.welcome)
            QCOMPARE(*save.welcome, welcome.toString());
    }

    // The rule under test: the switch can be used while the role grants no rights or while it is
    // still on, and setPermission turns it off whenever rights remain after the call.
    void roleEditorInterlock()
    {
        RoleDraft draft;
        draft.selfAssignable = true;
        QVERIFY(draft.selfAssignableEnabled());
        // Ticking any right on a self-assignable role switches it off and locks the switch.
        draft.setPermission(qint64(Permission::manageMessages), true);
        QCOMPARE(draft.permissions, qint64(Permission::manageMessages));
        QVERIFY(!draft.selfAssignable);
        QVERIFY(!draft.selfAssignableEnabled());
        // Unticking the last right frees the switch without turning it on.
        draft.setPermission(qint64(Permission::manageMessages), false);
        QCOMPARE(draft.permissions, 0);
        QVERIFY(!draft.selfAssignable);
        QVERIFY(draft.selfAssignableEnabled());
        // A role that grants rights but is (from the service) self-assignable can be switched
        // off.
        RoleDraft stored;
        // The fields are set directly, past setPermission, to build a state that the editor's own
        // calls would not produce.
        stored.permissions = qint64(Permission::kickMembers);
        stored.selfAssignable = true;
        QVERIFY(stored.selfAssignableEnabled());
        // Clearing a bit that was not set changes nothing else.
        stored.setPermission(qint64(Permission::banMembers), false);
        QCOMPARE(stored.permissions, qint64(Permission::kickMembers));
        // The mask did not change, but it is still not zero after the call, and that is enough to
        // turn the switch off.
        QVERIFY(!stored.selfAssignable);
    }

    // Lowering steps down by one and then holds the result within 0 to 1000: 1005 becomes 1004 and
    // then 1000, and -3 becomes -4 and then 0. Raising adds exactly one in each row, also outside
    // that range, so 1005 gives 1006.
    void positions_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("lowered");
        QTest::addColumn<int>("raised");
        QTest::newRow("zero stays") << 0 << 0 << 1;
        QTest::newRow("middle") << 5 << 4 << 6;
        QTest::newRow("above the range") << 1005 << 1000 << 1006;
        QTest::newRow("below the range") << -3 << 0 << -2;
    }
    void positions()
    {
        QFETCH(int, from);
        QFETCH(int, lowered);
        QFETCH(int, raised);
        // Each direction gets its own draft, so that the result of lowering does not feed into
        // raising.
        RoleDraft down;
        down.position = from;
        down.lower();
        QCOMPARE(down.position, lowered);
        RoleDraft up;
        up.position = from;
        up.raise();
        QCOMPARE(up.position, raised);
    }

    void roleFieldsAreTrimmedAndColourless()
    {
        // The values are given in the order the struct declares them: name, colour, permissions,
        // hoist, self-assignable, position.
        RoleDraft draft{"  Мод  ", std::nullopt, 8, true, false, 3};
        const QJsonObject fields = draft.fields();
        QCOMPARE(fields.value("name").toString(), "Мод");
        // A missing key would read as undefined, and isNull would be false for it. So "no colour"
        // has to be sent as an explicit null.
        QVERIFY(fields.value("color").isNull());
        QCOMPARE(fields.value("permissions").toInteger(), 8);
        QCOMPARE(fields.value("hoist").toBool(), true);
        QCOMPARE(fields.value("selfAssignable").toBool(), false);
        QCOMPARE(fields.value("position").toInt(), 3);
        draft.color = 0x3498DB;
        // The fields are built anew from the draft on each call, so the colour set a line earlier
        // shows up, as a plain number.
        QCOMPARE(draft.fields().value("color").toInt(), 0x3498DB);
    }

    void roleOrderAndSelection()
    {
        // Roles 3 and 9 share position 7, so this also fixes the tie: the lower id comes first.
        const QList<Role> sorted =
            rolesByPosition({role(5, 1), role(3, 7), role(9, 7), role(1, 0)});
        QList<qint64> ids;
        for (const Role &r : sorted)
            ids << r.id;
        QCOMPARE(ids, (QList<qint64>{3, 9, 5, 1}));
        QCOMPARE(selectedRole(sorted, std::nullopt), 3);
        QCOMPARE(selectedRole(sorted, 5), 5);
        // The remembered role was deleted: the highest remaining one.
        QCOMPARE(selectedRole(sorted, 42), 3);
        // With no roles left, even a remembered id gives no selection.
        QCOMPARE(selectedRole({}, 5), std::nullopt);
        QCOMPARE(roleColors().size(), 11);
        // The first of the eleven colour choices is the empty one, which stands for a role without
        // a colour.
        QVERIFY(!roleColors().first().has_value());
        QCOMPARE(editorPermissions().size(), 9);
        // These indexes fix the order of the rights in the editor, and row 8 is the last of the
        // nine.
        QCOMPARE(editorPermissions().at(3).bit, Permission::manageMessages);
        QCOMPARE(editorPermissions().at(4).bit, Permission::kickMembers);
        QCOMPARE(editorPermissions().at(8).bit, Permission::viewAuditLog);
    }

    void memberSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blank") << "   " << true;
        QTest::newRow("display name") << "смир" << true;
        QTest::newRow("display name other case") << "СМИР" << true;
        QTest::newRow("login other case") << " ANNA " << true;
        QTest::newRow("neither") << "boris" << false;
    }
    void memberSearch()
    {
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        // The typed text goes through memberQuery first, so memberMatches gets a prepared query: "
        // ANNA " finds the login "anna". A match may start inside the display name, as "смир"
        // does, and a blank query matches everyone.
        QCOMPARE(memberMatches("Анна Смирнова", "anna", memberQuery(typed)), matches);
    }

    void memberButtonsFollowRights_data()
    {
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<bool>("hasRoles");
        QTest::addColumn<qint64>("member");
        QTest::addColumn<bool>("roles");
        QTest::addColumn<bool>("kick");
        QTest::addColumn<bool>("ban");
        // I am user 1, the owner is user 2.
        QTest::newRow("administrator, someone")
            << qint64(1) << true << qint64(3) << true << true << true;
        // Nobody may kick or ban the owner, not even an administrator, but the owner's roles can
        // still be edited.
        QTest::newRow("administrator, the owner")
            << qint64(1) << true << qint64(2) << true << false << false;
        QTest::newRow("administrator, myself")
            << qint64(1) << true << qint64(1) << true << false << false;
        QTest::newRow("kick only") << qint64(8) << true << qint64(3) << false << true << false;
        QTest::newRow("ban only") << qint64(16) << true << qint64(3) << false << false << true;
        // The right to manage roles is there, but with no roles to hand out the button stays
        // hidden.
        QTest::newRow("roles without roles")
            << qint64(64) << false << qint64(3) << false << false << false;
        QTest::newRow("nothing") << qint64(0) << true << qint64(3) << false << false << false;
    }
    void memberButtonsFollowRights()
    {
        QFETCH(qint64, mask);
        QFETCH(bool, hasRoles);
        QFETCH(qint64, member);
        QFETCH(bool, roles);
        QFETCH(bool, kick);
        QFETCH(bool, ban);
        // The fixed 1 and 2 are the current user and the owner, which the table's member ids are
        // measured against.
        QCOMPARE(memberButtons(mask, hasRoles, 1, 2, member), (MemberButtons{roles, kick, ban}));
    }
};

// A guiless main starts only a core application, so the tests run without a display. The moc
// include below it is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestAdminRules)
#include "tst_admin_rules.moc"
