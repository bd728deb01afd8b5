#pragma once

// How a server's member list is laid out: who goes into which group, the captions, the second
// line under a name and its colour. Free of the store, so a table of servers can test them.

#include "keyed_list_model.h"
#include "records/guild.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace orvell::members {

// One row of the list: a group's caption or a member. Captions have negative keys (member
// keys are user ids), so both live in one keyed list.
struct MemberListRow {
    qint64 key = 0;
    bool caption = false;
    // The caption's text, or the member's display name.
    QString text;
    // The caption's group key, for members the group they are in.
    qint64 group = 0;
    // 12 of space above a caption that follows a role group or the online group.
    bool gapBefore = false;

    // Members only.
    QString username;
    int avatarColor = 0;
    QString avatarId;
    QString presence; // "online", "idle", "dnd" or "offline"
    bool offline = false;
    std::optional<quint32> nameColor;
    bool owner = false;
    // Under the name: the voice channel's name (with `inVoice`) or the custom status.
    QString secondLine;
    bool inVoice = false;
    bool speaking = false;

    bool operator==(const MemberListRow &) const = default;
    static std::span<const RowRole<MemberListRow>> roles();
};

// Group keys (and caption row keys): the plain online group, the offline group, and one per
// hoisted role below both.
constexpr qint64 kOnlineGroup = -1;
constexpr qint64 kOfflineGroup = -2;
constexpr qint64 roleGroup(qint64 roleId)
{
    return -3 - roleId;
}

// The member's highest hoisted role, or none.
std::optional<Role> hoistedRole(const Guild &guild, qint64 userId);

// The group a member is listed under.
qint64 groupOf(const Guild &guild, qint64 userId, Presence presence);

// "ROLE — n", "В СЕТИ — n" or "НЕ В СЕТИ — n".
QString roleCaption(const QString &roleName, int count);
QString onlineCaption(int count);
QString offlineCaption(int count);

struct SecondLine {
    QString text;
    bool voice = false;
    bool operator==(const SecondLine &) const = default;
};

// The voice channel's name when the member is in a call of this server ("В голосовом" when the
// channel is unknown); else, unless offline, the custom status; else nothing.
SecondLine secondLine(const Guild &guild, const User &user, Presence presence);

using PresenceOf = std::function<Presence(qint64 userId)>;
using SpeakingOf = std::function<bool(qint64 userId)>;

// Every row in order: role groups by role position (highest first), the online group, the
// offline group, each with its caption; empty groups left out; members by display name
// ignoring case. `speaking` may be empty.
QList<MemberListRow> memberRows(const Guild &guild, const PresenceOf &presenceOf,
                                const SpeakingOf &speaking = {});

// The row of one member, as memberRows() makes it.
MemberListRow memberRow(const Guild &guild, const Member &member, Presence presence, bool speaking);

} // namespace orvell::members
