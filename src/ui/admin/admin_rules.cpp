/*
 * Turns a user's rights, a guild's roles and typed text into the tabs, order, selection, buttons
 * and JSON fields of the settings window. The free functions work on their arguments alone, and
 * the fixed lists are built on first call and then shared by reference. RoleDraft is the one piece
 * with state: taken from a Role by of(), edited in place and turned into an update by fields().
 * Some calls build on others: selectedRole expects the output of rolesByPosition, and
 * memberMatches that of memberQuery.
 */
#include "admin_rules.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace orvell::admin {

QList<TabEntry> settingsTabs(qint64 permissions)
{
    // Tabs of one section must stay next to each other: ServerSettingsView::rebuild starts a new
    // caption wherever the section differs from the row before.
    const QString server = QStringLiteral("СЕРВЕР");
    const QString look = QStringLiteral("ОФОРМЛЕНИЕ");
    const QString people = QStringLiteral("УЧАСТНИКИ");
    const auto icon = [](const char *name) {
        return QStringLiteral("qrc:/assets/icons/%1.svg").arg(QLatin1String(name));
    };
    QList<TabEntry> tabs;
    if (hasPermission(permissions, Permission::manageServer))
        tabs.append({Tab::overview, QStringLiteral("Обзор"), icon("server"), server});
    if (hasPermission(permissions, Permission::manageRoles))
        tabs.append({Tab::roles, QStringLiteral("Роли"), icon("shield"), server});
    if (hasPermission(permissions, Permission::manageExpressions)) {
        tabs.append({Tab::emoji, QStringLiteral("Эмодзи"), icon("add_reaction"), look});
        tabs.append({Tab::stickers, QStringLiteral("Стикеры"), icon("sticker"), look});
        tabs.append({Tab::sounds, QStringLiteral("Звуки"), icon("volume"), look});
    }
    // Needs no right, so the list has at least this tab.
    tabs.append({Tab::members, QStringLiteral("Участники"), icon("people"), people});
    if (hasPermission(permissions, Permission::banMembers))
        tabs.append({Tab::bans, QStringLiteral("Баны"), icon("gavel"), people});
    if (hasPermission(permissions, Permission::viewAuditLog))
        tabs.append({Tab::audit, QStringLiteral("Журнал аудита"), icon("history"), people});
    return tabs;
}

int openRow(const QList<TabEntry> &tabs, std::optional<Tab> remembered, int lastRow)
{
    if (tabs.isEmpty())
        return -1;
    if (remembered) {
        for (int i = 0; i < tabs.size(); ++i) {
            if (tabs.at(i).tab == *remembered)
                return i;
        }
    }
    // With three tabs left, a last row of 5 becomes 2, and -1 (nothing open yet) becomes 0.
    return std::clamp(lastRow, 0, static_cast<int>(tabs.size()) - 1);
}

namespace {

QString firstGraphemes(const QString &text, int count)
{
    // Counts what a reader sees as one character, so an emoji made of several code units is not
    // cut in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out first: "A" with a count of 2 leaves end at 1 and gives "A".
        if (next < 0)
            break;
        end = static_cast<int>(next);
    }
    return text.left(end);
}

} // namespace

QString headerLetter(const QString &name)
{
    return firstGraphemes(name.trimmed(), 1).toUpper();
}

QString iconInitials(const QString &name)
{
    return firstGraphemes(name.trimmed(), 2);
}

OverviewSave overviewSave(const QString &currentName, const QString &currentWelcome,
                          const QString &nameText, const QString &welcomeText)
{
    OverviewSave save;
    const QString name = nameText.trimmed();
    // An emptied name field counts as no change, unlike an emptied welcome text.
    if (!name.isEmpty() && name != currentName)
        save.name = name;
    const QString welcome = welcomeText.trimmed();
    if (welcome != currentWelcome)
        save.welcome = welcome;
    return save;
}

const QList<PermissionInfo> &editorPermissions()
{
    static const QList<PermissionInfo> table = [] {
        QList<PermissionInfo> list = permissionTable();
        const auto at = [&list](Permission bit) {
            return std::find_if(list.begin(), list.end(),
                                [bit](const PermissionInfo &info) { return info.bit == bit; });
        };
        // Messages are listed with the channel rights, before the member rights.
        const PermissionInfo messages = *at(Permission::manageMessages);
        // The entry was copied above because erasing destroys it, and at() searches again for the
        // insertion since erasing shifts the entries.
        list.erase(at(Permission::manageMessages));
        list.insert(at(Permission::kickMembers), messages);
        return list;
    }();
    return table;
}

const QList<std::optional<int>> &roleColors()
{
    static const QList<std::optional<int>> colors{std::nullopt, 0x1ABC9C, 0x2ECC71, 0x3498DB,
                                                  0x9B59B6,     0xE91E63, 0xF1C40F, 0xE67E22,
                                                  0xE74C3C,     0x95A5A6, 0x607D8B};
    return colors;
}

QList<Role> rolesByPosition(QList<Role> roles)
{
    std::stable_sort(roles.begin(), roles.end(), [](const Role &a, const Role &b) {
        // Positions 5, 2, 5 with ids 9, 1, 3 come out as ids 3, 9, 1.
        return a.position != b.position ? a.position > b.position : a.id < b.id;
    });
    return roles;
}

std::optional<qint64> selectedRole(const QList<Role> &sorted, std::optional<qint64> remembered)
{
    if (remembered) {
        for (const Role &role : sorted) {
            if (role.id == *remembered)
                return remembered;
        }
    }
    if (sorted.isEmpty())
        return std::nullopt;
    return sorted.first().id;
}

RoleDraft RoleDraft::of(const Role &role)
{
    return {role.name,  role.color,          role.permissions,
            role.hoist, role.selfAssignable, role.position};
}

QJsonObject RoleDraft::fields() const
{
    return {{QStringLiteral("name"), name.trimmed()},
            {QStringLiteral("color"), color ? QJsonValue(*color) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("permissions"), permissions},
            {QStringLiteral("hoist"), hoist},
            {QStringLiteral("selfAssignable"), selfAssignable},
            {QStringLiteral("position"), position}};
}

void RoleDraft::setPermission(qint64 bit, bool on)
{
    // With permissions 3, switching bit 4 on gives 7 and switching it off again gives 3. Clearing
    // the last right does not bring self-assignment back.
    permissions = on ? (permissions | bit) : (permissions & ~bit);
    if (permissions != 0)
        selfAssignable = false;
}

void RoleDraft::lower()
{
    position = std::clamp(position - 1, 0, kMaxRolePosition);
}

QString memberQuery(const QString &typed)
{
    return typed.trimmed().toLower();
}

bool memberMatches(const QString &displayName, const QString &username, const QString &query)
{
    // The query must already be trimmed and lower-cased, as only the names are lowered here; "Ann"
    // would match nobody.
    return query.isEmpty() || displayName.toLower().contains(query) ||
           username.toLower().contains(query);
}

QString membersTitle(int total)
{
    return QStringLiteral("Участники — ") + QString::number(total);
}

MemberButtons memberButtons(qint64 permissions, bool serverHasRoles, qint64 myId, qint64 ownerId,
                            qint64 memberId)
{
    MemberButtons buttons;
    buttons.roles = serverHasRoles && hasPermission(permissions, Permission::manageRoles);
    // Guards kicking and banning only; the roles button stays available for oneself and the owner.
    const bool removable = memberId != myId && memberId != ownerId;
    buttons.kick = removable && hasPermission(permissions, Permission::kickMembers);
    buttons.ban = removable && hasPermission(permissions, Permission::banMembers);
    return buttons;
}

} // namespace orvell::admin
