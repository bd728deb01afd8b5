// The settings window's views over a store fed the service's events: tabs follow rights and keep
// the open page, the role list follows the store by differences and keeps a sound selection,
// the role editor keeps the user's edits, the members page filters and patches rows, and the
// bans page ignores stale answers.
#include "admin_views.h"
#include "api/api_exception.h"
#include "store_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qcorotimer.h>

using namespace orvell;
using namespace orvell::test;

namespace {

QJsonObject role(qint64 id, const QString &name, int position, QJsonValue color = {},
                 qint64 permissions = 0, bool selfAssignable = false)
{
    return {{"id", id},
            {"guildId", 7},
            {"name", name},
            {"position", position},
            {"color", color},
            {"permissions", permissions},
            {"hoist", false},
            {"selfAssignable", selfAssignable}};
}

QJsonObject withRoles(QJsonObject member, const QJsonArray &roleIds)
{
    member.insert("roleIds", roleIds);
    return member;
}

QJsonObject guildUpdate(qint64 id, std::initializer_list<std::pair<QString, QJsonValue>> fields)
{
    QJsonObject guild{{"id", id}};
    for (const auto &[key, value] : fields)
        guild.insert(key, value);
    return {{"type", "guild_update"}, {"guild", guild}};
}

QStringList column(const QAbstractItemModel &model, const char *role)
{
    QStringList list;
    const int r = model.roleNames().key(role);
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.index(row, 0).data(r).toString();
    return list;
}

} // namespace

class TestAdminViews : public QObject {
    Q_OBJECT

    // Server 7: owner 1, members Ann (1), Bob (2), Cid (3); roles Mod (position 2) and Dev (1).
    static void seed(Store &store, qint64 permissions)
    {
        QJsonObject create =
            guildCreate(7, "Club", {channel(700, 7, "general")},
                        {withRoles(member(1, "Ann"), {11}),
                         withRoles(member(2, "Bob", "offline"), {11, 12}), member(3, "Cid")});
        QJsonObject guild = create.value("guild").toObject();
        guild.insert("permissions", permissions);
        guild.insert("roles", QJsonArray{role(11, "Mod", 2, 0x3ba55c, 8), role(12, "Dev", 1)});
        create.insert("guild", guild);
        store.send(create);
    }

private slots:
    void tabsFollowRightsAndKeepTheOpenPage()
    {
        Store store;
        seed(store, 2 | 64 | 16);
        ServerSettingsView view;
        QAbstractItemModelTester tester(&view);
        view.setAppState(store.state.get());
        view.setGuildId(7);
        QCOMPARE(column(view, "label"), (QStringList{"Обзор", "Роли", "Участники", "Баны"}));
        QCOMPARE(view.openRow(), 0);
        QCOMPARE(view.openTab(), int(admin::Tab::overview));
        QCOMPARE(view.name(), "Club");
        QCOMPARE(view.headerLetter(), "C");
        QCOMPARE(column(view, "sectionStart"), (QStringList{"true", "false", "true", "false"}));

        view.select(3);
        QCOMPARE(view.openTab(), int(admin::Tab::bans));
        QSignalSpy resets(&view, &QAbstractItemModel::modelReset);

        // Roles go away above the open page: the page stays, its row moves.
        store.send(guildUpdate(7, {{"permissions", 2 | 16}}));
        view.flush();
        QCOMPARE(column(view, "label"), (QStringList{"Обзор", "Участники", "Баны"}));
        QCOMPARE(view.openTab(), int(admin::Tab::bans));
        QCOMPARE(view.openRow(), 2);

        // The open page itself goes: its neighbour at that row.
        store.send(guildUpdate(7, {{"permissions", 2}}));
        view.flush();
        QCOMPARE(view.openRow(), 1);
        QCOMPARE(view.openTab(), int(admin::Tab::members));
        // Rights come back: the page now open stays open.
        store.send(guildUpdate(7, {{"permissions", 1}}));
        view.flush();
        QCOMPARE(view.openTab(), int(admin::Tab::members));
        QCOMPARE(view.openRow(), 5);
        QCOMPARE(resets.count(), 0);

        // The server goes away: the window is told, once.
        QSignalSpy gone(&view, &ServerSettingsView::guildChanged);
        store.send(storeEvent("guild_delete", {{"guildId", 7}}));
        view.flush();
        QVERIFY(!gone.isEmpty());
        QVERIFY(!view.guildKnown());
        QCOMPARE(view.count(), 0);
    }

    void roleListFollowsTheStore()
    {
        Store store;
        seed(store, 1);
        RoleListModel roles;
        QAbstractItemModelTester tester(&roles);
        roles.setAppState(store.state.get());
        roles.setGuildId(7);
        QCOMPARE(column(roles, "name"), (QStringList{"Mod", "Dev"}));
        QCOMPARE(column(roles, "memberCount"), (QStringList{"2", "1"}));
        QCOMPARE(column(roles, "hasColor"), (QStringList{"true", "false"}));
        QCOMPARE(roles.currentRoleId(), 11);

        roles.select(12);
        QCOMPARE(roles.currentRoleId(), 12);
        QSignalSpy resets(&roles, &QAbstractItemModel::modelReset);
        QSignalSpy moves(&roles, &QAbstractItemModel::rowsMoved);
        // Dev rises above Mod: a move, not a reset; the selection stays with Dev.
        store.send(storeEvent("roles_update", {{"guildId", 7},
                                               {"roles", QJsonArray{role(11, "Mod", 2, 0x3ba55c),
                                                                    role(12, "Dev", 5)}}}));
        roles.flush();
        QCOMPARE(column(roles, "name"), (QStringList{"Dev", "Mod"}));
        QCOMPARE(moves.count(), 1);
        QCOMPARE(roles.currentRoleId(), 12);
        // A member gets a role: the count follows.
        store.send(storeEvent("member_roles",
                              {{"guildId", 7}, {"userId", 3}, {"roleIds", QJsonArray{12}}}));
        roles.flush();
        QCOMPARE(column(roles, "memberCount"), (QStringList{"2", "2"}));
        // The selected role is deleted: the highest remaining one.
        store.send(storeEvent("roles_update",
                              {{"guildId", 7}, {"roles", QJsonArray{role(11, "Mod", 2)}}}));
        roles.flush();
        QCOMPARE(roles.currentRoleId(), 11);
        store.send(storeEvent("roles_update", {{"guildId", 7}, {"roles", QJsonArray{}}}));
        roles.flush();
        QCOMPARE(roles.count(), 0);
        QCOMPARE(roles.currentRoleId(), 0);
        QCOMPARE(resets.count(), 0);
    }

    void roleEditorKeepsTheUsersValues()
    {
        Store store;
        seed(store, 1);
        store.send(
            storeEvent("roles_update", {{"guildId", 7},
                                        {"roles", QJsonArray{role(11, "Mod", 2, 0x3ba55c, 8),
                                                             role(12, "Dev", 1, {}, 0, true)}}}));
        RoleEditor editor;
        editor.setAppState(store.state.get());
        editor.setRoleId(12);
        QVERIFY(editor.loaded());
        QCOMPARE(editor.name(), "Dev");
        QCOMPARE(editor.color(), -1);
        QVERIFY(editor.selfAssignable());
        QVERIFY(editor.selfAssignableEnabled());

        auto *rights = editor.permissions();
        QCOMPARE(rights->rowCount(), 9);
        QSignalSpy resets(rights, &QAbstractItemModel::modelReset);
        editor.setName("Developers");
        editor.chooseColor(0x1ABC9C);
        editor.setPermission(qint64(Permission::manageMessages), true);
        QVERIFY(!editor.selfAssignable());
        QVERIFY(!editor.selfAssignableEnabled());
        // Refused while the role grants rights.
        editor.setSelfAssignable(true);
        QVERIFY(!editor.selfAssignable());
        QCOMPARE(column(*rights, "checked").count("true"), 1);
        QCOMPARE(resets.count(), 0);

        // The stored role changes meanwhile: the open editor keeps what the user chose.
        store.send(storeEvent("roles_update",
                              {{"guildId", 7}, {"roles", QJsonArray{role(12, "Renamed", 9)}}}));
        QCOMPARE(editor.name(), "Developers");
        QCOMPARE(editor.color(), 0x1ABC9C);
        const QJsonObject sent = editor.draft().fields();
        QCOMPARE(sent.value("permissions").toInteger(), qint64(Permission::manageMessages));
        QCOMPARE(sent.value("position").toInt(), 1);
    }

    void membersPageFiltersAndPatches()
    {
        Store store;
        seed(store, 1 | 64);
        AdminMembersModel members;
        QAbstractItemModelTester tester(&members);
        members.setAppState(store.state.get());
        members.setGuildId(7);
        QCOMPARE(column(members, "name"), (QStringList{"Ann", "Bob", "Cid"}));
        QCOMPARE(members.title(), "Участники — 3");

        // The owner's labels: "Владелец", then the roles highest first.
        const QVariantList annLabels =
            members.index(0).data(members.roleNames().key("labels")).toList();
        QCOMPARE(annLabels.size(), 2);
        QCOMPARE(annLabels.at(0).toMap().value("text").toString(), "Владелец");
        QCOMPARE(annLabels.at(1).toMap().value("text").toString(), "Mod");
        const QVariantList bobLabels =
            members.index(1).data(members.roleNames().key("labels")).toList();
        QCOMPARE(bobLabels.at(0).toMap().value("text").toString(), "Mod");
        QCOMPARE(bobLabels.at(1).toMap().value("text").toString(), "Dev");
        QCOMPARE(column(members, "canKick"), (QStringList{"false", "true", "true"}));

        // A login typed in another case; the title still counts everyone.
        members.setQuery("  BOB ");
        QCOMPARE(column(members, "name"), (QStringList{"Bob"}));
        QCOMPARE(members.title(), "Участники — 3");
        members.setQuery("");

        // A presence change patches one row.
        QSignalSpy changed(&members, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&members, &QAbstractItemModel::modelReset);
        store.send(presence(2, "online"));
        members.flush();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(column(members, "presence").at(1), "online");

        // The roles menu of Cid, in the server's order, ticked as Cid has them; it follows
        // the store while open.
        members.showRoles(3);
        QAbstractItemModel *menu = members.roleChoices();
        QCOMPARE(column(*menu, "roleName"), (QStringList{"Mod", "Dev"}));
        QCOMPARE(column(*menu, "checked"), (QStringList{"false", "false"}));
        store.send(storeEvent("member_roles",
                              {{"guildId", 7}, {"userId", 3}, {"roleIds", QJsonArray{12}}}));
        members.flush();
        QCOMPARE(column(*menu, "checked"), (QStringList{"false", "true"}));
        QCOMPARE(resets.count(), 0);
    }

    void bansIgnoreStaleAnswers()
    {
        Store store;
        seed(store, 1);
        BanListModel bans;
        QAbstractItemModelTester tester(&bans);
        int calls = 0;
        bans.setFetch([&calls](qint64) -> QCoro::Task<QList<BanEntry>> {
            const int call = ++calls;
            User user;
            user.id = call;
            user.displayName = QStringLiteral("Banned %1").arg(call);
            // The first answer is the slowest.
            QTimer timer;
            timer.start(call == 1 ? 80 : 10);
            co_await timer;
            if (call == 3)
                throw ApiException(500, QStringLiteral("Сервер недоступен"));
            co_return QList<BanEntry>{
                {user, call == 2 ? std::optional<QString>("spam") : std::nullopt}};
        });
        bans.setAppState(store.state.get());
        bans.setGuildId(7);
        QVERIFY(bans.loading());
        bans.reload();
        QTRY_VERIFY(!bans.loading());
        QTest::qWait(120);
        QCOMPARE(calls, 2);
        QCOMPARE(column(bans, "name"), (QStringList{"Banned 2"}));
        QCOMPARE(column(bans, "reason"), (QStringList{"spam"}));

        // A failed request keeps the list and says why.
        bans.reload();
        QTRY_VERIFY(!bans.loading());
        QCOMPARE(bans.error(), "Сервер недоступен");
        QCOMPARE(bans.count(), 1);

        bans.reload();
        QTRY_VERIFY(!bans.loading());
        QCOMPARE(bans.error(), "");
        QCOMPARE(column(bans, "reason"), (QStringList{"Без причины"}));
    }
};

QTEST_GUILESS_MAIN(TestAdminViews)
#include "tst_admin_views.moc"
