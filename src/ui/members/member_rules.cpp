/*
 * Turns a guild's members into one flat list of rows, captions and members mixed. memberRows() has
 * memberRow() build each member's row, with its group from groupOf() and its second line from
 * secondLine(), then collects the rows by group key and lays the groups out in display order.
 * Nothing is kept between calls: presence and speaking come in through callbacks, and the rest is
 * read from the guild passed in.
 */
#include "member_rules.h"

#include <QColor>
#include <QVariantMap>
#include <algorithm>
#include <array>
#include <map>

namespace orvell::members {

namespace {

// fromRgba() keeps the alpha stored in the value, which the QColor(QRgb) constructor would ignore.
// The hasNameColor role tells a missing colour apart from a transparent one.
QVariant colorOf(const MemberListRow &row)
{
    // Transparent stands for none: the row then takes the theme's text colour.
    return row.nameColor ? QColor::fromRgba(*row.nameColor) : QColor(Qt::transparent);
}

QVariant userOf(const MemberListRow &row)
{
    return QVariantMap{{QStringLiteral("displayName"), row.text},
                       {QStringLiteral("avatarColor"), row.avatarColor},
                       {QStringLiteral("avatarId"), row.avatarId}};
}

QString withCount(const QString &label, int count)
{
    return label + QStringLiteral(" — ") + QString::number(count);
}

} // namespace

std::span<const RowRole<MemberListRow>> MemberListRow::roles()
{
    using R = MemberListRow;
    // Static, because the returned span only points at the table, which must outlive the call.
    static const std::array<RowRole<R>, 15> list{{
        {"rowKey", rowField<&R::key>},
        {"caption", rowField<&R::caption>},
        {"text", rowField<&R::text>},
        {"gapBefore", rowField<&R::gapBefore>},
        {"username", rowField<&R::username>},
        {"user", userOf},
        {"presence", rowField<&R::presence>},
        {"offline", rowField<&R::offline>},
        {"nameColor", colorOf},
        {"hasNameColor", [](const R &row) { return QVariant(row.nameColor.has_value()); }},
        {"owner", rowField<&R::owner>},
        {"secondLine", rowField<&R::secondLine>},
        {"inVoice", rowField<&R::inVoice>},
        {"speaking", rowField<&R::speaking>},
        {"group", rowField<&R::group>},
    }};
    return list;
}

// Takes the first hoisted role that memberRoles() yields, so the result is the highest one only as
// long as memberRoles() lists roles highest first.
std::optional<Role> hoistedRole(const Guild &guild, qint64 userId)
{
    for (const Role &role : guild.memberRoles(userId)) {
        if (role.hoist)
            return role;
    }
    return std::nullopt;
}

qint64 groupOf(const Guild &guild, qint64 userId, Presence presence)
{
    // Offline is tested before roles: a member whose hoisted role has id 5 is in group -2 while
    // offline and in roleGroup(5), which is -8, otherwise.
    if (presence == Presence::offline)
        return kOfflineGroup;
    if (const std::optional<Role> role = hoistedRole(guild, userId))
        return roleGroup(role->id);
    return kOnlineGroup;
}

QString roleCaption(const QString &roleName, int count)
{
    return withCount(roleName.toUpper(), count);
}

QString onlineCaption(int count)
{
    return withCount(QStringLiteral("В СЕТИ"), count);
}

QString offlineCaption(int count)
{
    return withCount(QStringLiteral("НЕ В СЕТИ"), count);
}

SecondLine secondLine(const Guild &guild, const User &user, Presence presence)
{
    // Voice is looked up before presence, so a member who counts as offline but has a voice state
    // here still shows the channel. A state with guildId 0 is accepted as belonging to this
    // server.
    const auto voice = guild.voiceStates.find(user.id);
    // A state of another server's call or a conversation's call says nothing about this one.
    if (voice != guild.voiceStates.end() &&
        (voice->second.guildId == 0 || voice->second.guildId == guild.id)) {
        const ChannelPtr channel = guild.channel(voice->second.channelId);
        return {channel ? channel->name : QStringLiteral("В голосовом"), true};
    }
    if (presence != Presence::offline && user.customStatus && !user.customStatus->isEmpty())
        return {*user.customStatus, false};
    return {};
}

MemberListRow memberRow(const Guild &guild, const Member &member, Presence presence, bool speaking)
{
    MemberListRow row;
    row.key = member.user.id;
    row.text = member.user.displayName;
    // Uses the same presence as the offline flag below, so the flag is true exactly for rows in
    // the offline group.
    row.group = groupOf(guild, member.user.id, presence);
    row.username = member.user.username;
    row.avatarColor = member.user.avatarColor;
    row.avatarId = member.user.avatarId.value_or(QString());
    row.presence = presenceName(presence);
    row.offline = presence == Presence::offline;
    row.nameColor = guild.nameColor(member.user.id);
    row.owner = member.user.id == guild.ownerId;
    const SecondLine line = secondLine(guild, member.user, presence);
    row.secondLine = line.text;
    row.inVoice = line.voice;
    row.speaking = speaking;
    return row;
}

QList<MemberListRow> memberRows(const Guild &guild, const PresenceOf &presenceOf,
                                const SpeakingOf &speaking)
{
    // Role groups by position, highest first; ties by id so the order never flickers.
    std::map<qint64, QList<MemberListRow>> byGroup;
    for (const auto &[id, member] : guild.members) {
        // Without a presenceOf callback the presence in the member record is used, and without a
        // speaking callback nobody speaks. Both are tested first because calling an empty
        // std::function throws.
        const Presence presence = presenceOf ? presenceOf(id) : member.presence;
        MemberListRow row = memberRow(guild, member, presence, speaking && speaking(id));
        byGroup[row.group].append(std::move(row));
    }

    QList<Role> hoisted;
    for (const Role &role : guild.roles) {
        // Only roles that received a member pass, which leaves out empty captions and means
        // byGroup[key] below finds an existing group.
        if (role.hoist && byGroup.contains(roleGroup(role.id)))
            hoisted.append(role);
    }
    std::stable_sort(hoisted.begin(), hoisted.end(), [](const Role &a, const Role &b) {
        // Positions 3, 7, 3 with ids 21, 40, 20 come out as ids 40, 20, 21.
        return a.position != b.position ? a.position > b.position : a.id < b.id;
    });

    struct Group {
        qint64 key;
        QString caption;
    };
    QList<Group> order;
    for (const Role &role : std::as_const(hoisted)) {
        const qint64 key = roleGroup(role.id);
        order.append({key, roleCaption(role.name, static_cast<int>(byGroup[key].size()))});
    }
    // contains() comes first because operator[] on the map would insert an empty group.
    if (byGroup.contains(kOnlineGroup))
        order.append({kOnlineGroup, onlineCaption(static_cast<int>(byGroup[kOnlineGroup].size()))});
    if (byGroup.contains(kOfflineGroup))
        order.append(
            {kOfflineGroup, offlineCaption(static_cast<int>(byGroup[kOfflineGroup].size()))});

    QList<MemberListRow> rows;
    rows.reserve(static_cast<qsizetype>(guild.members.size()) + order.size());
    bool first = true;
    for (const Group &group : std::as_const(order)) {
        MemberListRow caption;
        caption.key = group.key;
        caption.caption = true;
        caption.text = group.caption;
        caption.group = group.key;
        caption.gapBefore = !first;
        first = false;
        rows.append(std::move(caption));

        QList<MemberListRow> &members = byGroup[group.key];
        std::stable_sort(members.begin(), members.end(),
                         [](const MemberListRow &a, const MemberListRow &b) {
                             // "anna" and "Anna" compare as equal here, so the lower user id goes
                             // first.
                             const int byName = a.text.compare(b.text, Qt::CaseInsensitive);
                             return byName != 0 ? byName < 0 : a.key < b.key;
                         });
        rows.append(members);
    }
    return rows;
}

} // namespace orvell::members
