#pragma once

// What a server's settings window offers and how its pages behave: the tabs a user's rights
// open, the role editor's interlocks and positions, the member list's filter and buttons, and
// what the overview's save sends. Free of the store, so tables of cases can test them.

#include "records/guild.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace orvell::admin {

// The tabs of the window, in order. The key is stable across rebuilds, so the open page is
// remembered by it.
enum class Tab { overview = 1, roles, emoji, stickers, sounds, members, bans, audit };

struct TabEntry {
    Tab tab = Tab::members;
    QString label;
    QString icon;
    QString section; // upper-case caption of its section
    bool operator==(const TabEntry &) const = default;
};

QList<TabEntry> settingsTabs(qint64 permissions);

// The row to show: the remembered tab where it still is; otherwise (it went away) the row
// last shown, clamped into the list; -1 for an empty list.
int openRow(const QList<TabEntry> &tabs, std::optional<Tab> remembered, int lastRow);

// The header's one letter and the overview's two (grapheme clusters), upper-casing only the
// header's.
QString headerLetter(const QString &name);
QString iconInitials(const QString &name);

// What saving the overview sends: the trimmed name when not empty and new, the trimmed welcome
// text when it differs (empty clears it). Neither: nothing to send.
struct OverviewSave {
    std::optional<QString> name;
    std::optional<QString> welcome;
    bool operator==(const OverviewSave &) const = default;
};
OverviewSave overviewSave(const QString &currentName, const QString &currentWelcome,
                          const QString &nameText, const QString &welcomeText);

// The rights as the role editor lists them (managing messages before kicking).
const QList<PermissionInfo> &editorPermissions();

// The colour choices, none first.
const QList<std::optional<int>> &roleColors();

// Highest position first; equal positions by id, so the order does not flicker.
QList<Role> rolesByPosition(QList<Role> roles);
// The remembered role while it exists, else the first of the sorted list; none without roles.
std::optional<qint64> selectedRole(const QList<Role> &sorted, std::optional<qint64> remembered);

constexpr int kMaxRolePosition = 1000;

// The editor's values of one role.
struct RoleDraft {
    QString name;
    std::optional<int> color;
    qint64 permissions = 0;
    bool hoist = false;
    bool selfAssignable = false;
    int position = 0;
    bool operator==(const RoleDraft &) const = default;

    static RoleDraft of(const Role &role);
    // The fields an update sends, with the name trimmed.
    QJsonObject fields() const;
    // A role that grants rights may not be self-assignable; one that is can always be
    // switched off.
    bool selfAssignableEnabled() const { return permissions == 0 || selfAssignable; }
    // Sets or clears a bit; any right left switches self-assignment off.
    void setPermission(qint64 bit, bool on);
    void raise() { ++position; }
    void lower();
};

// The members page: the stored query, and whether a member matches it.
QString memberQuery(const QString &typed);
bool memberMatches(const QString &displayName, const QString &username, const QString &query);
QString membersTitle(int total);

struct MemberButtons {
    bool roles = false;
    bool kick = false;
    bool ban = false;
    bool operator==(const MemberButtons &) const = default;
};
// Nobody removes themselves or the owner here, whatever their rights.
MemberButtons memberButtons(qint64 permissions, bool serverHasRoles, qint64 myId, qint64 ownerId,
                            qint64 memberId);

} // namespace orvell::admin
