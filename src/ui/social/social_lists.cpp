// The home side's lists and the open conversation's header view.
#include "social_lists.h"

#include "social_rules.h"

namespace orvell {

namespace {

qint64 myId(const AppState &state)
{
    return state.me() ? state.me()->id : 0;
}

} // namespace

// The part of a user that an avatar is drawn from, as a map for QML. A user without an avatarId
// gets an empty string, so the key is there in both cases.
QVariantMap avatarUser(const User &user)
{
    return {{QStringLiteral("displayName"), user.displayName},
            {QStringLiteral("avatarColor"), user.avatarColor},
            {QStringLiteral("avatarId"), user.avatarId.value_or(QString())}};
}

// Conversations ---------------------------------------------------------------------------------

std::span<const RowRole<DMTileRow>> DMTileRow::roles()
{
    // Static because the returned span only points at the table. Role names need not match the
    // fields: key is read as conversationId and name as groupName.
    static constexpr RowRole<DMTileRow> table[]{{"conversationId", rowField<&DMTileRow::key>},
                                                {"title", rowField<&DMTileRow::title>},
                                                {"group", rowField<&DMTileRow::group>},
                                                {"userId", rowField<&DMTileRow::userId>},
                                                {"user", rowField<&DMTileRow::user>},
                                                {"presence", rowField<&DMTileRow::presence>},
                                                {"unreadCount", rowField<&DMTileRow::unreadCount>},
                                                {"unread", rowField<&DMTileRow::unread>},
                                                {"selected", rowField<&DMTileRow::selected>},
                                                {"inCall", rowField<&DMTileRow::inCall>},
                                                {"memberCount", rowField<&DMTileRow::memberCount>},
                                                {"subtitle", rowField<&DMTileRow::subtitle>},
                                                {"groupName", rowField<&DMTileRow::name>}};
    return table;
}

DMListModel::DMListModel(QObject *parent)
    : KeyedListModel(parent)
{}

void DMListModel::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    // The pending count is not part of any row, so it is taken from the new store here, before
    // appStateChanged() is heard.
    refreshPending();
    emit appStateChanged();
}

// Sorts a store change into a full rebuild, single rows in m_updates, or just a new pending count.
// The friends test comes first because the rebuild branch returns early; m_pendingDue is then
// settled by whichever of update() and rebuild() runs next.
bool DMListModel::note(const StoreChanges &changes)
{
    bool kept = false;
    if (changes.all || changes.friends) {
        m_pendingDue = true;
        kept = true;
    }
    if (changes.all || changes.conversationList || changes.selection) {
        // A new selection changes the selected and unread values of up to two rows and also
        // selectedId, which only rebuild() works out.
        m_rebuild = true;
        return true;
    }
    kept |= keepShown(changes.channels);
    kept |= keepShown(changes.voice);
    kept |= keepShown(changes.members);
    if (!changes.users.isEmpty()) {
        const QMultiHash<qint64, qint64> &byUser = conversationsOfUsers();
        for (const qint64 user : changes.users) {
            // Equal keys lie next to each other in a QMultiHash, so the walk ends at the first
            // other key. A user 7 who takes part in conversations 3 and 9 marks both rows.
            for (auto it = byUser.constFind(user); it != byUser.cend() && it.key() == user; ++it) {
                m_updates.insert(it.value());
                kept = true;
            }
        }
    }
    return kept;
}

// Refreshes the named rows in place and skips ids the store no longer knows. Even without keys it
// has work to do when the pending count is due.
void DMListModel::update(const IdSet &keys)
{
    for (const qint64 id : keys) {
        if (const ChannelPtr conversation = state() ? state()->dmById(id) : nullptr)
            updateRow(rowFor(*conversation));
    }
    // A conversation's own change may have been a new participant.
    if (!keys.isEmpty())
        m_byUserStale = true;
    if (m_pendingDue)
        refreshPending();
}

void DMListModel::rebuild()
{
    QList<DMTileRow> rows;
    if (state()) {
        rows.reserve(state()->dms().size());
        for (const ChannelPtr &conversation : state()->dms())
            rows.append(rowFor(*conversation));
    }
    setRows(std::move(rows));
    m_byUserStale = true;
    if (m_pendingDue)
        refreshPending();
    qint64 selected = 0;
    // A conversation counts as selected only while the home side is open, which is guild 0 or
    // none: with guild 5 open and conversation 9 remembered, selectedId is 0. The signal comes
    // after setRows(), so a handler finds the new rows.
    if (state() && state()->selectedGuildId().value_or(0) == 0)
        selected = state()->selectedDmId().value_or(0);
    if (selected != m_selectedId) {
        m_selectedId = selected;
        emit selectedIdChanged();
    }
}

void DMListModel::select(qint64 conversationId)
{
    if (!state())
        return;
    // 0 clears the selection, matching selectedId, where 0 means none.
    state()->selectDM(conversationId == 0 ? std::nullopt : std::optional<qint64>(conversationId));
}

// Needs a store: it is dereferenced without a test, so callers check state() first. In a group the
// userId, user and presence fields keep their defaults, as they do in a two-person conversation
// where others() finds nobody.
DMTileRow DMListModel::rowFor(const Channel &conversation) const
{
    const qint64 me = myId(*state());
    DMTileRow row;
    row.key = conversation.id;
    row.title = conversation.dmTitle(me);
    row.group = conversation.kind == ChannelKind::group;
    row.unreadCount = conversation.unreadCount;
    row.selected =
        state()->selectedGuildId().value_or(0) == 0 && state()->selectedDmId() == conversation.id;
    // Takes row.selected, so it must follow the line that sets it.
    row.unread = social::dmUnread(row.unreadCount, row.selected);
    row.inCall = !conversation.voiceStates.empty();
    row.memberCount = static_cast<int>(conversation.dmMembers.size());
    row.name = row.group ? conversation.name : QString();
    std::optional<QString> customStatus;
    if (!row.group) {
        const QList<Member> others = conversation.others(me);
        if (!others.isEmpty()) {
            const User &other = others.front().user;
            row.userId = other.id;
            row.user = avatarUser(other);
            row.presence = presenceName(state()->presenceOf(other.id));
            customStatus = other.customStatus;
        }
    }
    row.subtitle = social::dmSubtitle(row.group, row.memberCount, customStatus);
    return row;
}

const QMultiHash<qint64, qint64> &DMListModel::conversationsOfUsers() const
{
    // Built on demand from each conversation's dmMembers and kept until m_byUserStale is set, so a
    // run of user changes does not walk all conversations each time. The returned reference is to
    // the cache itself, whose contents change with the next build.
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

void DMListModel::refreshPending()
{
    m_pendingDue = false;
    const int pending = state() ? state()->pendingFriendRequests() : 0;
    if (pending != m_pending) {
        m_pending = pending;
        emit pendingRequestsChanged();
    }
}

// Friends ---------------------------------------------------------------------------------------

std::span<const RowRole<FriendEntryRow>> FriendEntryRow::roles()
{
    static constexpr RowRole<FriendEntryRow> table[]{
        {"userId", rowField<&FriendEntryRow::key>},
        {"displayName", rowField<&FriendEntryRow::displayName>},
        {"login", rowField<&FriendEntryRow::login>},
        {"user", rowField<&FriendEntryRow::user>},
        {"status", rowField<&FriendEntryRow::status>},
        {"presence", rowField<&FriendEntryRow::presence>},
        {"subtitle", rowField<&FriendEntryRow::subtitle>},
        {"actions", rowField<&FriendEntryRow::actions>}};
    return table;
}

FriendsListModel::FriendsListModel(QObject *parent)
    : KeyedListModel(parent)
{}

void FriendsListModel::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    emit appStateChanged();
}

void FriendsListModel::setTab(int tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    // The rows are refilled before tabChanged(), so a handler that reads them or the caption sees
    // the new tab's.
    countedRebuild();
    emit tabChanged();
}

QString FriendsListModel::caption() const
{
    return m_caption;
}

QString FriendsListModel::emptyTitle() const
{
    return social::emptyTitle(m_tab);
}

bool FriendsListModel::note(const StoreChanges &changes)
{
    if (changes.all || changes.friends) {
        m_rebuild = true;
        return true;
    }
    if (changes.users.isEmpty() || !state())
        return false;
    // A friend going offline or coming back moves between the online tab's rows.
    if (m_tab == social::online) {
        // Looks through all friends, not just the rows shown: one who was offline has no row here
        // yet and must still cause a rebuild on coming online.
        for (const Friend &entry : state()->friends()) {
            if (changes.users.contains(entry.user.id)) {
                m_rebuild = true;
                return true;
            }
        }
        return false;
    }
    return keepShown(changes.users);
}

void FriendsListModel::update(const IdSet &keys)
{
    if (keys.isEmpty() || !state())
        return;
    for (const Friend &entry : state()->friends()) {
        if (keys.contains(entry.user.id))
            updateRow(rowFor(entry));
    }
}

void FriendsListModel::rebuild()
{
    QList<FriendEntryRow> rows;
    if (state()) {
        for (const Friend &entry : state()->friends()) {
            if (social::inTab(m_tab, entry.status, state()->presenceOf(entry.user.id)))
                rows.append(rowFor(entry));
        }
    }
    setRows(std::move(rows));
    // Must follow setRows(), since the caption is made from count(). update() can do without it:
    // refreshing rows in place changes neither their number nor the requests.
    refreshSummary();
}

FriendEntryRow FriendsListModel::rowFor(const Friend &entry) const
{
    const Presence presence = state()->presenceOf(entry.user.id);
    // Only the status "friend" fills the presence field; other entries get an empty one, though
    // friendSubtitle() still receives the real presence. The values below follow the field order
    // of FriendEntryRow, so a field added there needs its value at the same place here.
    const bool isFriend = entry.status == QLatin1String("friend");
    return {entry.user.id,
            entry.user.displayName,
            entry.user.username,
            avatarUser(entry.user),
            entry.status,
            isFriend ? presenceName(presence) : QString(),
            social::friendSubtitle(entry.status, entry.user.customStatus, presence),
            social::friendActions(entry.status)};
}

void FriendsListModel::refreshSummary()
{
    // Counted over the whole friends list, not the tab's rows, so the number is the same on every
    // tab. One summaryChanged() serves both values and is left out when neither differs.
    const int incoming = state() ? social::incomingRequests(state()->friends()) : 0;
    const QString caption = social::tabCaption(m_tab, count());
    if (incoming != m_incoming || caption != m_caption) {
        m_incoming = incoming;
        m_caption = caption;
        emit summaryChanged();
    }
}

// Contacts --------------------------------------------------------------------------------------

std::span<const RowRole<ContactRow>> ContactRow::roles()
{
    static constexpr RowRole<ContactRow> table[]{
        {"userId", rowField<&ContactRow::key>},
        {"displayName", rowField<&ContactRow::displayName>},
        {"login", rowField<&ContactRow::login>},
        {"user", rowField<&ContactRow::user>},
        {"presence", rowField<&ContactRow::presence>},
        {"chosen", rowField<&ContactRow::chosen>}};
    return table;
}

ContactListModel::ContactListModel(QObject *parent)
    : KeyedListModel(parent)
{}

void ContactListModel::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    emit appStateChanged();
}

void ContactListModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    // Filtering touches only the rows. m_chosen stays as it is, so a person typed out of sight
    // remains chosen and is marked again when the row returns.
    countedRebuild();
    emit queryChanged();
}

void ContactListModel::setConversationId(qint64 id)
{
    if (id == m_conversationId)
        return;
    m_conversationId = id;
    countedRebuild();
    emit conversationIdChanged();
}

QVariantList ContactListModel::chosen() const
{
    QVariantList ids;
    for (const qint64 id : m_chosen)
        ids.append(id);
    return ids;
}

// When toggleChosen() hands back an equal list nothing was toggled, and the caller learns so from
// false, without a signal. Otherwise the new list is stored before rowFor() is called, because the
// row's chosen mark is read from m_chosen.
bool ContactListModel::toggle(qint64 userId)
{
    QList<qint64> next = social::toggleChosen(m_chosen, userId);
    if (next == m_chosen)
        return false;
    m_chosen = std::move(next);
    if (state()) {
        bool found = false;
        // Only this person's row changes, so it is refreshed alone; when the store does not know
        // the id, the whole list is built again instead.
        const User user = state()->userById(userId, &found);
        if (found)
            updateRow(rowFor(user));
        else
            countedRebuild();
    }
    emit chosenChanged();
    return true;
}

bool ContactListModel::note(const StoreChanges &changes)
{
    // Who counts as a contact, and their order, follows friends and every server's members.
    if (changes.all || changes.friends || changes.guildList || !changes.members.isEmpty() ||
        (m_conversationId != 0 && changes.channels.contains(m_conversationId))) {
        // The given conversation's own change counts too, as its participants bear on who can
        // still be added. With m_conversationId 0 there is no such conversation to watch.
        m_rebuild = true;
        return true;
    }
    for (const qint64 id : changes.users) {
        if (contains(id)) {
            // A new name may move the row or take it out of the filter.
            m_rebuild = true;
            return true;
        }
    }
    return false;
}

// note() asks only for rebuilds and leaves m_updates alone, so there are no single rows to refresh
// here; toggle() updates its row directly.
void ContactListModel::update(const IdSet &) {}

void ContactListModel::rebuild()
{
    QList<ContactRow> rows;
    if (state()) {
        QList<User> people = state()->contacts();
        if (m_conversationId != 0) {
            // A conversation the store does not know leaves the full contact list, the same as id
            // 0.
            if (const ChannelPtr conversation = state()->dmById(m_conversationId))
                people = social::addMemberCandidates(people, *conversation);
        }
        // as_const keeps the loop from detaching the list, which would copy it if its data is
        // shared.
        for (const User &user : std::as_const(people)) {
            if (social::contactMatches(user.displayName, user.username, m_query))
                rows.append(rowFor(user));
        }
    }
    setRows(std::move(rows));
}

ContactRow ContactListModel::rowFor(const User &user) const
{
    return {user.id,
            user.displayName,
            user.username,
            avatarUser(user),
            presenceName(state()->presenceOf(user.id)),
            m_chosen.contains(user.id)};
}

// A group's members -----------------------------------------------------------------------------

std::span<const RowRole<GroupMemberRow>> GroupMemberRow::roles()
{
    static constexpr RowRole<GroupMemberRow> table[]{
        {"userId", rowField<&GroupMemberRow::key>},
        {"displayName", rowField<&GroupMemberRow::displayName>},
        {"user", rowField<&GroupMemberRow::user>},
        {"presence", rowField<&GroupMemberRow::presence>},
        {"owner", rowField<&GroupMemberRow::owner>}};
    return table;
}

GroupMemberListModel::GroupMemberListModel(QObject *parent)
    : KeyedListModel(parent)
{}

void GroupMemberListModel::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    emit appStateChanged();
}

void GroupMemberListModel::setConversationId(qint64 id)
{
    if (id == m_conversationId)
        return;
    m_conversationId = id;
    countedRebuild();
    emit conversationIdChanged();
}

bool GroupMemberListModel::note(const StoreChanges &changes)
{
    // The participants may come as the conversation's own change.
    if (changes.all || changes.conversationList ||
        (m_conversationId != 0 && (changes.members.contains(m_conversationId) ||
                                   changes.channels.contains(m_conversationId)))) {
        m_rebuild = true;
        return true;
    }
    bool kept = keepShown(changes.users);
    // A session change marks the signed-in user's own row as well, whether or not changes.users
    // names them, provided they are among the members shown.
    if (changes.session && state() && state()->me() && contains(state()->me()->id)) {
        m_updates.insert(state()->me()->id);
        kept = true;
    }
    return kept;
}

void GroupMemberListModel::update(const IdSet &keys)
{
    const ChannelPtr conversation = state() ? state()->dmById(m_conversationId) : nullptr;
    if (!conversation)
        return;
    for (const Member &member : conversation->dmMembers) {
        if (keys.contains(member.user.id))
            updateRow(rowFor(*conversation, member));
    }
}

void GroupMemberListModel::rebuild()
{
    QList<GroupMemberRow> rows;
    // An unknown conversation gives an empty list; otherwise the rows keep the order of dmMembers.
    if (const ChannelPtr conversation = state() ? state()->dmById(m_conversationId) : nullptr) {
        for (const Member &member : conversation->dmMembers)
            rows.append(rowFor(*conversation, member));
    }
    setRows(std::move(rows));
}

GroupMemberRow GroupMemberListModel::rowFor(const Channel &conversation, const Member &member) const
{
    return {member.user.id, member.user.displayName, avatarUser(member.user),
            presenceName(state()->presenceOf(member.user.id)),
            conversation.ownerId == member.user.id};
}

// The open conversation -------------------------------------------------------------------------

ConversationView::ConversationView(QObject *parent)
    : QObject(parent)
{}

void ConversationView::setState(AppState *state)
{
    if (m_state == state)
        return;
    // Left in place, the old connection would keep calling received() for a store that is no
    // longer shown. With a null state the view stays unconnected and refresh() empties it.
    disconnect(m_connection);
    m_state = state;
    if (state)
        m_connection = connect(state, &AppState::recordsChanged, this, &ConversationView::received);
    refresh();
    emit appStateChanged();
}

void ConversationView::setConversationId(qint64 id)
{
    if (m_id == id)
        return;
    m_id = id;
    refresh();
    emit conversationIdChanged();
}

// m_otherId is nonzero only for a two-person conversation, so in a group a change that names
// nothing but users causes no refresh.
void ConversationView::received(const StoreChanges &changes)
{
    if (changes.all || changes.conversationList || changes.session ||
        changes.channels.contains(m_id) || changes.members.contains(m_id) ||
        (m_otherId != 0 && changes.users.contains(m_otherId)))
        refresh();
}

void ConversationView::refresh()
{
    Seen seen;
    // Reset first, so that moving from a conversation with user 7 to a group or an unknown id
    // stops the view from following user 7.
    m_otherId = 0;
    if (const ChannelPtr conversation = m_state ? m_state->dmById(m_id) : nullptr) {
        const qint64 me = myId(*m_state);
        seen.exists = true;
        seen.title = conversation->dmTitle(me);
        seen.group = conversation->kind == ChannelKind::group;
        seen.memberCount = static_cast<int>(conversation->dmMembers.size());
        if (!seen.group) {
            const QList<Member> others = conversation->others(me);
            if (!others.isEmpty()) {
                const User &other = others.front().user;
                m_otherId = other.id;
                seen.userId = other.id;
                seen.user = avatarUser(other);
                seen.presence = presenceName(m_state->presenceOf(other.id));
                seen.customStatus = other.customStatus.value_or(QString());
            }
        }
    }
    // Everything is read into a fresh Seen and compared as a whole: a store change that leaves the
    // header as it was emits nothing, and one that alters several values emits changed() once.
    if (seen == m_seen)
        return;
    m_seen = std::move(seen);
    emit changed();
}

} // namespace orvell
