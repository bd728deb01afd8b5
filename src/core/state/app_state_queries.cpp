// The permission checks and look-ups the screens use to offer actions, and the one way a
// server's detail enters the records.
#include "records/decode.h"
#include "state/app_state.h"

#include <QSet>
#include <algorithm>

namespace orvell {

// Answers the screens' questions from the records: who can be contacted, where a message can be
// forwarded and which actions to offer. The queries change nothing and return fresh lists or plain
// values, while upsertGuildDetail() writes a server's detail into the records. It updates a known
// server in place, so pointers already held see the change, and adds a new record otherwise. It
// does not call notify() itself.
GuildPtr AppState::upsertGuildDetail(const QJsonObject &detail)
{
    GuildPtr guild = guildById(field::integer(detail, "id"));
    if (guild) {
        guild->applyDetail(detail);
        detailApplied(*guild);
    } else {
        guild = std::make_shared<Guild>(Guild::decode(detail));
        m_records.addGuild(guild);
    }
    return guild;
}

// Queries ---------------------------------------------------------------------------------------

std::optional<Friend> AppState::friendship(qint64 userId) const
{
    for (const Friend &entry : friends()) {
        if (entry.user.id == userId)
            return entry;
    }
    return std::nullopt;
}

int AppState::pendingFriendRequests() const
{
    return int(std::count_if(friends().begin(), friends().end(), [](const Friend &f) {
        return f.status == QLatin1String("incoming");
    }));
}

QList<User> AppState::contacts() const
{
    QList<User> result;
    QSet<qint64> seen;
    // The user is a member of their own servers, so their id counts as seen from the start and
    // they never list themselves.
    if (m_records.me())
        seen.insert(m_records.me()->id);
    const auto add = [&](const User &user) {
        if (!seen.contains(user.id)) {
            seen.insert(user.id);
            result.append(user);
        }
    };
    // Friends go first: for someone who is also a server member, the friend entry's User is the
    // one kept.
    for (const Friend &entry : friends()) {
        if (entry.status == QLatin1String("friend"))
            add(entry.user);
    }
    for (const GuildPtr &guild : guilds()) {
        for (const auto &[userId, member] : guild->members)
            add(member.user);
    }
    // Stable, so names equal but for case, such as "anna" and "Anna", keep the order they were
    // added in.
    std::stable_sort(result.begin(), result.end(), [](const User &a, const User &b) {
        return a.displayName.compare(b.displayName, Qt::CaseInsensitive) < 0;
    });
    return result;
}

QList<ChannelPtr> AppState::forwardTargets() const
{
    QList<ChannelPtr> targets;
    for (const GuildPtr &guild : guilds()) {
        // The channel list may be null, which is not the same as empty.
        if (!guild->channels)
            continue;
        for (const ChannelPtr &channel : *guild->channels) {
            if (channel->kind == ChannelKind::text || channel->kind == ChannelKind::thread)
                targets.append(channel);
        }
    }
    targets += dms();
    return targets;
}

bool AppState::canModerate(const Channel &channel) const
{
    if (channel.isDM())
        return false;
    const GuildPtr guild = guildById(channel.guildId);
    // A server without a record grants nothing.
    return guild && hasPermission(guild->permissions, Permission::manageMessages);
}

bool AppState::canPin(const Channel &channel) const
{
    return channel.isDM() || canModerate(channel);
}

bool AppState::canEditThread(const Channel &thread) const
{
    // The creator may edit without any permission, even when the server's record can't be found.
    if (m_records.me() && thread.creatorId == m_records.me()->id)
        return true;
    const GuildPtr guild = guildById(thread.guildId);
    return guild && hasPermission(guild->permissions, Permission::manageChannels);
}

} // namespace orvell
