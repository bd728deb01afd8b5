/*
 * Turns the store's state into the rows of the home screen's lists and decides how much of a list
 * a change touches. note() reads a change report and either sets m_rebuild, for changes that can
 * affect the whole list, or picks out single ids. update() recomputes the rows of given ids, while
 * rebuild() computes the full list and hands it to setRows(). Outside the shortcuts, both paths
 * build rows with the same rowFor(), so a patched row matches a rebuilt one. Without a state, the
 * rebuilds produce an empty list.
 */
#include "home_lists.h"

#include "rail_rules.h"
#include "records/guild.h"

#include <utility>

namespace orvell {

// Roles ------------------------------------------------------------------------------------------

std::span<const RowRole<ServerRow>> ServerRow::roles()
{
    // The table is static because the returned span only points at it; a plain local would be gone
    // after the return. The strings are the names for the fields, and the key goes out as
    // "serverId", so renaming one means changing its readers too.
    static constexpr RowRole<ServerRow> table[]{
        {"serverId", rowField<&ServerRow::key>},
        {"name", rowField<&ServerRow::name>},
        {"selected", rowField<&ServerRow::selected>},
        {"mentions", rowField<&ServerRow::mentions>},
        {"unread", rowField<&ServerRow::unread>},
        {"abbreviation", rowField<&ServerRow::abbreviation>},
        {"iconId", rowField<&ServerRow::iconId>},
        {"pill", rowField<&ServerRow::pill>},
        {"badge", rowField<&ServerRow::badge>}};
    return table;
}

std::span<const RowRole<ChannelRow>> ChannelRow::roles()
{
    static constexpr RowRole<ChannelRow> table[]{
        {"channelId", rowField<&ChannelRow::key>}, {"name", rowField<&ChannelRow::name>},
        {"voice", rowField<&ChannelRow::voice>},   {"selected", rowField<&ChannelRow::selected>},
        {"unread", rowField<&ChannelRow::unread>}, {"mentions", rowField<&ChannelRow::mentions>}};
    return table;
}

std::span<const RowRole<ConversationRow>> ConversationRow::roles()
{
    static constexpr RowRole<ConversationRow> table[]{
        {"conversationId", rowField<&ConversationRow::key>},
        {"name", rowField<&ConversationRow::name>},
        {"selected", rowField<&ConversationRow::selected>},
        {"unread", rowField<&ConversationRow::unread>}};
    return table;
}

std::span<const RowRole<MemberRow>> MemberRow::roles()
{
    static constexpr RowRole<MemberRow> table[]{{"userId", rowField<&MemberRow::key>},
                                                {"name", rowField<&MemberRow::name>},
                                                {"presence", rowField<&MemberRow::presence>}};
    return table;
}

std::span<const RowRole<FriendRow>> FriendRow::roles()
{
    static constexpr RowRole<FriendRow> table[]{{"userId", rowField<&FriendRow::key>},
                                                {"name", rowField<&FriendRow::name>},
                                                {"status", rowField<&FriendRow::status>},
                                                {"presence", rowField<&FriendRow::presence>}};
    return table;
}

// Servers ---------------------------------------------------------------------------------------

bool ServerListModel::note(const StoreChanges &changes)
{
    // A selection change rebuilds because it can alter two rows at once: the server left and the
    // one entered.
    if (changes.all || changes.guildList || changes.selection) {
        m_rebuild = true;
        return true;
    }
    return keepShown(changes.guilds);
}

void ServerListModel::update(const IdSet &updates)
{
    for (const qint64 id : updates) {
        // An id whose server is no longer in the store is skipped here; removing its row is left
        // to a rebuild.
        if (const GuildPtr guild = state() ? state()->guildById(id) : nullptr)
            updateRow(rowFor(*guild));
    }
}

void ServerListModel::rebuild()
{
    QList<ServerRow> rows;
    if (state()) {
        rows.reserve(state()->guilds().size());
        for (const GuildPtr &guild : state()->guilds())
            rows.append(rowFor(*guild));
    }
    setRows(std::move(rows));
}

ServerRow ServerListModel::rowFor(const Guild &guild) const
{
    ServerRow row;
    row.key = guild.id;
    row.name = guild.name;
    // At home there is no selected server, and the 0 that stands in for it matches no row as long
    // as server ids are not 0.
    row.selected = state()->selectedGuildId().value_or(0) == guild.id;
    row.mentions = guild.mentionCount();
    row.unread = guild.hasUnread();
    row.abbreviation = rail::serverAbbreviation(guild.name);
    row.iconId = guild.iconId.value_or(QString());
    // The pill and badge are worked out from the unread and mention values already in the row, so
    // those have to be set first.
    row.pill = rail::serverPill(guild.muted, row.unread);
    row.badge = rail::serverBadge(guild.muted, row.mentions);
    return row;
}

// Shortcuts -------------------------------------------------------------------------------------

std::span<const RowRole<ShortcutRow>> ShortcutRow::roles()
{
    static constexpr RowRole<ShortcutRow> table[]{
        {"conversationId", rowField<&ShortcutRow::key>},
        {"title", rowField<&ShortcutRow::title>},
        {"group", rowField<&ShortcutRow::group>},
        {"userName", rowField<&ShortcutRow::userName>},
        {"avatarId", rowField<&ShortcutRow::avatarId>},
        {"avatarColor", rowField<&ShortcutRow::avatarColor>},
        {"unread", rowField<&ShortcutRow::unread>}};
    return table;
}

bool ShortcutListModel::note(const StoreChanges &changes)
{
    // Any changed user counts, since titles and avatars come from participants.
    bool due = changes.all || changes.conversationList || !changes.users.isEmpty();
    if (!due && state()) {
        for (const qint64 id : changes.channels) {
            // Looks among all conversations and not just the rows shown, because a conversation
            // without a shortcut may gain one with its first unread message. Ids of server
            // channels find nothing here. One hit is enough, as the whole list is rebuilt anyway.
            if (state()->dmById(id)) {
                due = true;
                break;
            }
        }
    }
    // Keeps a rebuild that an earlier report asked for, even when this report does not concern the
    // list.
    m_rebuild = m_rebuild || due;
    return due;
}

void ShortcutListModel::rebuild()
{
    QList<ShortcutRow> rows;
    if (state()) {
        const qint64 me = state()->me() ? state()->me()->id : 0;
        for (const ChannelPtr &conversation : rail::shortcuts(state()->dms())) {
            ShortcutRow row;
            row.key = conversation->id;
            row.title = conversation->dmTitle(me);
            row.group = conversation->kind == ChannelKind::group;
            row.unread = conversation->unreadCount;
            // Groups keep the user fields at their defaults. A one-to-one conversation takes them
            // from the first other participant, and falls back to the username when the display
            // name is empty.
            if (!row.group) {
                const QList<Member> others = conversation->others(me);
                if (!others.isEmpty()) {
                    const User &user = others.front().user;
                    row.userName = user.displayName.isEmpty() ? user.username : user.displayName;
                    row.avatarId = user.avatarId.value_or(QString());
                    row.avatarColor = user.avatarColor;
                }
            }
            rows.append(row);
        }
    }
    setRows(std::move(rows));
}

// Channels --------------------------------------------------------------------------------------

bool ChannelListModel::note(const StoreChanges &changes)
{
    if (changes.all || changes.guildList || changes.selection ||
        (m_guildId != 0 && changes.channelLists.contains(m_guildId))) {
        // m_guildId is the server of the last rebuild, so new channel lists of other servers do
        // not get here.
        m_rebuild = true;
        return true;
    }
    return keepShown(changes.channels);
}

void ChannelListModel::update(const IdSet &updates)
{
    const GuildPtr guild = state() ? state()->selectedGuild() : nullptr;
    if (!guild)
        return;
    // The open channel is looked up once for the whole batch; 0 is passed on when none is open.
    const ChannelPtr open = state()->selectedChannel();
    for (const qint64 id : updates) {
        if (const ChannelPtr channel = guild->channel(id))
            updateRow(rowFor(*channel, open ? open->id : 0));
    }
}

void ChannelListModel::rebuild()
{
    QList<ChannelRow> rows;
    const GuildPtr guild = state() ? state()->selectedGuild() : nullptr;
    // Recorded even when the channels are not loaded yet. That lets note() recognise the later
    // channel list report for this server and fill the list; otherwise it would stay empty.
    m_guildId = guild ? guild->id : 0;
    if (guild && guild->channels) {
        const ChannelPtr open = state()->selectedChannel();
        const qint64 openId = open ? open->id : 0;
        for (const ChannelPtr &channel : guild->channelsIn(std::nullopt))
            rows.append(rowFor(*channel, openId));
        // Rows follow the order of the server's categories. A category adds no row of its own, so
        // an empty one leaves no trace.
        for (const Category &category : guild->categories) {
            for (const ChannelPtr &channel : guild->channelsIn(category.id))
                rows.append(rowFor(*channel, openId));
        }
    }
    setRows(std::move(rows));
}

ChannelRow ChannelListModel::rowFor(const Channel &channel, qint64 openId) const
{
    // Filled by position, so the order must follow ChannelRow's fields. Voice, selected and unread
    // are all bools: swapping them would still compile.
    return {channel.id,           channel.name,        channel.kind == ChannelKind::voice,
            channel.id == openId, channel.hasUnread(), channel.mentionCount};
}

// Conversations ---------------------------------------------------------------------------------

bool ConversationListModel::note(const StoreChanges &changes)
{
    if (changes.all || changes.conversationList || changes.selection) {
        m_rebuild = true;
        return true;
    }
    bool kept = keepShown(changes.channels);
    if (!changes.users.isEmpty()) {
        const QMultiHash<qint64, qint64> &byUser = conversationsOfUsers();
        for (const qint64 user : changes.users) {
            // QMultiHash keeps entries with equal keys next to each other, so the walk ends at the
            // first other key. If user 5 takes part in conversations 10 and 12, both are put into
            // m_updates.
            for (auto it = byUser.constFind(user); it != byUser.cend() && it.key() == user; ++it) {
                m_updates.insert(it.value());
                kept = true;
            }
        }
    }
    return kept;
}

void ConversationListModel::update(const IdSet &updates)
{
    for (const qint64 id : updates) {
        if (const ChannelPtr conversation = state() ? state()->dmById(id) : nullptr)
            updateRow(rowFor(*conversation));
    }
    // A conversation's own change may have been a new participant.
    if (!updates.isEmpty())
        m_byUserStale = true;
}

void ConversationListModel::rebuild()
{
    QList<ConversationRow> rows;
    if (state()) {
        rows.reserve(state()->dms().size());
        for (const ChannelPtr &conversation : state()->dms())
            rows.append(rowFor(*conversation));
    }
    setRows(std::move(rows));
    // Only marks the index as outdated; it is built again when a user change next needs it.
    m_byUserStale = true;
}

ConversationRow ConversationListModel::rowFor(const Channel &conversation) const
{
    const qint64 me = state()->me() ? state()->me()->id : 0;
    // The store may still hold a selected conversation while a server is open, so a row counts as
    // selected only at home.
    const bool home = state()->selectedGuildId().value_or(0) == 0;
    return {conversation.id, conversation.dmTitle(me),
            home && state()->selectedDmId() == conversation.id, conversation.unreadCount};
}

const QMultiHash<qint64, qint64> &ConversationListModel::conversationsOfUsers() const
{
    // Built on demand from the current conversations, which is why the index and its flag are
    // mutable. Conversation 10 with members 1 and 5 gives the entries 1 to 10 and 5 to 10.
    if (m_byUserStale) {
        m_byUser.clear();
        if (state()) {
            for (const ChannelPtr &conversation : state()->dms()) {
                for (const Member &member : conversation->dmMembers)
                    m_byUser.insert(member.user.id, conversation->id);
            }
        }
        m_byUserStale = false;
    }
    return m_byUser;
}

// Members ---------------------------------------------------------------------------------------

bool MemberListModel::note(const StoreChanges &changes)
{
    // A conversation's participants may come as its own change.
    if (changes.all || changes.guildList || changes.conversationList ||
        (m_ownerId != 0 &&
         (changes.members.contains(m_ownerId) || changes.channels.contains(m_ownerId)))) {
        // m_ownerId is the server or conversation of the last rebuild; 0 means none, and then only
        // the general changes lead here.
        m_rebuild = true;
        return true;
    }
    bool kept = false;
    if (changes.selection) {
        // Whether the owner really changed is left to rebuildDue(). Opening another channel of the
        // same server keeps the owner, and with it the rows.
        m_ownerCheck = true;
        kept = true;
    }
    // Unlike ||, this calls keepShown() even when the selection has already set the result, so
    // user changes in the same report are not lost.
    kept |= keepShown(changes.users);
    // The user's own presence follows their status and idleness.
    if (changes.session && state() && state()->me() && contains(state()->me()->id)) {
        m_updates.insert(state()->me()->id);
        kept = true;
    }
    return kept;
}

bool MemberListModel::rebuildDue()
{
    // The exchange reads and clears the flag in one step, so a selection change is checked once.
    // It stands on the left so that the owner is looked up only when the flag was set.
    return std::exchange(m_ownerCheck, false) && owner().id() != m_ownerId;
}

void MemberListModel::update(const IdSet &updates)
{
    // The owner is fetched once for the batch. Ids that are not among its members give null and
    // are skipped.
    const Owner shown = owner();
    for (const qint64 id : updates) {
        if (const Member *member = memberOf(shown, id))
            updateRow(rowFor(*member));
    }
}

void MemberListModel::rebuild()
{
    QList<MemberRow> rows;
    const Owner shown = owner();
    // Stored together with the rows it describes, since note() and rebuildDue() compare later
    // changes with it.
    m_ownerId = shown.id();
    if (shown.guild) {
        rows.reserve(static_cast<qsizetype>(shown.guild->members.size()));
        for (const auto &[id, member] : shown.guild->members)
            rows.append(rowFor(member));
    } else if (shown.conversation) {
        for (const Member &member : shown.conversation->dmMembers)
            rows.append(rowFor(member));
    }
    setRows(std::move(rows));
}

MemberListModel::Owner MemberListModel::owner() const
{
    if (!state())
        return {};
    // A selected server wins, so its open channel is not taken for a conversation. With no server
    // and nothing open both pointers are null and id() gives 0.
    if (GuildPtr guild = state()->selectedGuild())
        return {std::move(guild), nullptr};
    return {nullptr, state()->selectedChannel()};
}

const Member *MemberListModel::memberOf(const Owner &owner, qint64 userId) const
{
    // A server's members are found by user id, a conversation's by walking its list. The result
    // points into the owner's own container, so it is meant for use right away and not for
    // keeping.
    if (owner.guild) {
        const auto it = owner.guild->members.find(userId);
        return it == owner.guild->members.end() ? nullptr : &it->second;
    }
    if (owner.conversation) {
        for (const Member &member : owner.conversation->dmMembers) {
            if (member.user.id == userId)
                return &member;
        }
    }
    return nullptr;
}

MemberRow MemberListModel::rowFor(const Member &member) const
{
    // The presence is asked from the store by user id, not read from the member, so a presence
    // change needs a new row even when the member itself is unchanged.
    return {member.user.id, member.user.displayName,
            presenceName(state()->presenceOf(member.user.id))};
}

// Friends ---------------------------------------------------------------------------------------

bool FriendListModel::note(const StoreChanges &changes)
{
    if (changes.all || changes.friends) {
        m_rebuild = true;
        return true;
    }
    return keepShown(changes.users);
}

void FriendListModel::update(const IdSet &updates)
{
    if (updates.isEmpty() || !state())
        return;
    // One pass over the friends serves the whole batch, and the early return above saves it when
    // there is nothing to update. Ids of users who are not friends match no entry.
    for (const Friend &entry : state()->friends()) {
        if (updates.contains(entry.user.id))
            updateRow(rowFor(entry));
    }
}

void FriendListModel::rebuild()
{
    QList<FriendRow> rows;
    if (state()) {
        rows.reserve(state()->friends().size());
        for (const Friend &entry : state()->friends())
            rows.append(rowFor(entry));
    }
    setRows(std::move(rows));
}

FriendRow FriendListModel::rowFor(const Friend &entry)
{
    // Here the presence comes from the friend entry itself, unlike a member's row, so no state is
    // needed and the method can be static.
    return {entry.user.id, entry.user.displayName, entry.status, presenceName(entry.presence)};
}

} // namespace orvell
