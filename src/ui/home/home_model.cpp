/*
 * Turns store reports and view setters into property signals for the home screen. A report enters
 * recordsChanged, which decides which groups of values it may touch; the refresh methods then read
 * those values from the store, compare them with the copy in m_seen, store what differs and emit.
 * View setters take the same path through refreshPlan, because the layout plan depends on both
 * store and view inputs. The user actions at the end only forward to the store, apart from
 * phoneBack, which works on the phone pages kept here.
 */
#include "home_model.h"

#include "api/api_exception.h"
#include "detach.h"
#include "rail_rules.h"
#include "records/guild.h"

#include <utility>

namespace orvell {

HomeModel::HomeModel(QObject *parent)
    : QObject(parent)
    , m_guilds(new ServerListModel(this))
    , m_channels(new ChannelListModel(this))
    , m_conversations(new ConversationListModel(this))
    , m_shortcuts(new ShortcutListModel(this))
    , m_members(new MemberListModel(this))
    , m_friends(new FriendListModel(this))
{
    // Seeds the cache with the plan for no store, so the first refreshPlan compares against a real
    // plan and not a default-constructed one.
    m_seen.plan = computePlan();
}

void HomeModel::setState(AppState *state)
{
    if (m_state == state)
        return;
    // Without this the previous store would go on driving recordsChanged after the switch.
    disconnect(m_connection);
    m_state = state;
    if (state) {
        m_connection = connect(state, &AppState::recordsChanged, this, &HomeModel::recordsChanged);
        // What was opened before the home screen came is not a new opening.
        m_pages.lastOpenCount = state->channelOpenCount();
    }
    // The lists switch before stateChanged goes out, so its handlers do not meet lists of the
    // previous store.
    m_guilds->setState(state);
    m_channels->setState(state);
    m_conversations->setState(state);
    m_shortcuts->setState(state);
    m_members->setState(state);
    m_friends->setState(state);
    emit stateChanged();
    refreshHomeTile();
    // No report describes the difference between two stores, so both groups are read again.
    refresh(true, true);
}

// Sorts a report into three questions: does it touch the session values, the selection, or the
// home tile. Runs only through the connection made in setState, so m_state is set here.
void HomeModel::recordsChanged(const StoreChanges &changes)
{
    const qint64 guildId = m_state->selectedGuildId().value_or(0);
    const ChannelPtr open = m_state->selectedChannel();
    const qint64 meId = m_state->me() ? m_state->me()->id : 0;
    bool titleUser = false;
    // A conversation's title is built from its members, so a renamed member changes it even when
    // the channel's own record is not in the report.
    if (open && open->isDM()) {
        for (const Member &member : open->dmMembers)
            titleUser |= changes.users.contains(member.user.id);
    }
    // With nobody signed in meId is 0, and the check keeps that 0 from being looked up among the
    // changed users.
    const bool session = changes.all || changes.session || (meId && changes.users.contains(meId));
    const bool selection = changes.all || changes.selection || changes.guildList ||
                           changes.conversationList || changes.guilds.contains(guildId) ||
                           changes.channelLists.contains(guildId) ||
                           (open && changes.channels.contains(open->id)) || titleUser;
    // Friends count here because the tile's badge includes pending friend requests.
    bool conversations = changes.all || changes.conversationList || changes.friends;
    // A changed channel matters to the tile only if it is a conversation; the search ends at the
    // first one found.
    for (const qint64 id : changes.channels) {
        if (conversations)
            break;
        conversations = m_state->dmById(id) != nullptr;
    }
    if (conversations)
        refreshHomeTile();
    refresh(session, selection);
}

void HomeModel::refreshHomeTile()
{
    // Stands in for the conversations when there is no store, so the same rules run on an empty
    // list and clear the tile.
    const QList<ChannelPtr> none;
    const QList<ChannelPtr> &dms = m_state ? m_state->dms() : none;
    const int badge = rail::homeBadge(m_state ? m_state->pendingFriendRequests() : 0, dms);
    const bool unread = rail::anyConversationUnread(dms);
    if (badge == m_seen.homeBadge && unread == m_seen.conversationsUnread)
        return;
    m_seen.homeBadge = badge;
    m_seen.conversationsUnread = unread;
    emit homeBadgeChanged();
}

// Each flag limits which values are read again. With both false only the phone pages are brought
// up to date.
void HomeModel::refresh(bool session, bool selection)
{
    if (session) {
        const bool connected = m_state && m_state->connection() == RealtimeStatus::Connected;
        // The exchange stores the new value before the signal goes out, so a handler that reads
        // the property gets the new one.
        if (std::exchange(m_seen.connected, connected) != connected)
            emit connectedChanged();
        const QString myName = m_state && m_state->me() ? m_state->me()->displayName : QString();
        if (std::exchange(m_seen.myName, myName) != myName)
            emit myNameChanged();
    }
    if (selection) {
        // Starts from defaults, so whatever does not apply stays 0 or empty. Only the selection
        // fields are filled in.
        Seen now;
        now.homeSelected = m_state && m_state->selectedGuildId().value_or(0) == 0;
        // The record can be absent while a server is selected: with selected id 7 and no record,
        // homeSelected is false, guildId is 0 and the name is empty.
        const GuildPtr guild = m_state ? m_state->selectedGuild() : nullptr;
        now.guildName = guild ? guild->name : QString();
        now.guildId = guild ? guild->id : 0;
        if (const ChannelPtr channel = m_state ? m_state->selectedChannel() : nullptr) {
            now.channelId = channel->id;
            now.textChannel = channel->kind == ChannelKind::text;
            now.channelName = channel->isDM() && m_state->me() ? channel->dmTitle(m_state->me()->id)
                                                               : channel->name;
            // A thread names its parent channel when that is known.
            const ChannelPtr parent = channel->kind == ChannelKind::thread && channel->parentId
                                          ? m_state->channelById(*channel->parentId)
                                          : nullptr;
            now.parentId = parent ? parent->id : 0;
            now.parentName = parent ? parent->name : QString();
        }
        if (now.homeSelected != m_seen.homeSelected || now.guildName != m_seen.guildName ||
            now.channelId != m_seen.channelId || now.channelName != m_seen.channelName ||
            now.parentId != m_seen.parentId || now.parentName != m_seen.parentName ||
            now.guildId != m_seen.guildId || now.textChannel != m_seen.textChannel) {
            // Copied field by field: assigning the whole struct would reset the session values,
            // the badge and the plan to defaults.
            m_seen.homeSelected = now.homeSelected;
            m_seen.guildId = now.guildId;
            m_seen.textChannel = now.textChannel;
            m_seen.guildName = now.guildName;
            m_seen.channelId = now.channelId;
            m_seen.channelName = now.channelName;
            m_seen.parentId = now.parentId;
            m_seen.parentName = now.parentName;
            emit selectionChanged();
        }
        // Runs even when no selection field differs, since the plan also depends on the server
        // list and on whether the server's channels are loaded.
        refreshPlan();
    }
    buildPhone();
}

void HomeModel::refreshPlan()
{
    const home::ChatPlan plan = computePlan();
    if (plan == m_seen.plan)
        return;
    m_seen.plan = plan;
    emit planChanged();
}

// Passes the store's count of channel openings and the stage flag to the pages. Outside the phone
// layout the pages stay as they were.
void HomeModel::buildPhone()
{
    if (!m_phone || !m_state)
        return;
    const QString before = m_pages.page;
    m_pages.build(m_state->channelOpenCount(), m_stageVisible);
    if (m_pages.page != before)
        emit phonePageChanged();
}

void HomeModel::setWide(bool wide)
{
    if (m_wide == wide)
        return;
    m_wide = wide;
    emit wideChanged();
    refreshPlan();
}

// Also affects the wide input, which computePlan turns off on a phone, so both the plan and the
// pages follow.
void HomeModel::setPhone(bool phone)
{
    if (m_phone == phone)
        return;
    m_phone = phone;
    emit phoneChanged();
    refreshPlan();
    buildPhone();
}

void HomeModel::setMembersLeft(bool left)
{
    if (m_membersLeft == left)
        return;
    m_membersLeft = left;
    emit membersLeftChanged();
    refreshPlan();
}

void HomeModel::setMembersVisible(bool visible)
{
    if (m_membersVisible == visible)
        return;
    m_membersVisible = visible;
    emit membersVisibleChanged();
    refreshPlan();
}

void HomeModel::setSearchQuery(const QString &query)
{
    // Trimmed before the comparison, so going from "cat" to "cat " announces nothing.
    const QString trimmed = query.trimmed();
    if (m_searchQuery == trimmed)
        return;
    m_searchQuery = trimmed;
    emit searchQueryChanged();
    refreshPlan();
}

void HomeModel::setStageVisible(bool visible)
{
    if (m_stageVisible == visible)
        return;
    m_stageVisible = visible;
    emit stageVisibleChanged();
    refreshPlan();
    buildPhone();
}

void HomeModel::setStageGuildId(double guildId)
{
    const auto id = static_cast<qint64>(guildId);
    if (m_stageGuildId == id)
        return;
    m_stageGuildId = id;
    // Shares its signal with stageVisible. The phone pages are not rebuilt, as they take only the
    // visible flag.
    emit stageVisibleChanged();
    refreshPlan();
}

home::ChatPlan HomeModel::computePlan() const
{
    home::ChatInput input;
    input.wide = m_wide && !m_phone;
    input.membersLeft = m_membersLeft;
    input.membersVisible = m_membersVisible;
    input.searchQuery = m_searchQuery;
    input.stageVisible = m_stageVisible;
    if (!m_state)
        return home::chatPlan(input);
    // Selected and found are separate inputs: the id can be set before the server's record is
    // there.
    input.serverSelected = m_state->selectedGuildId().value_or(0) != 0;
    input.hasServers = !m_state->guilds().isEmpty();
    const GuildPtr guild = m_state->selectedGuild();
    input.guildFound = guild != nullptr;
    input.guildId = guild ? guild->id : 0;
    input.stageInSelectedServer = guild && m_stageGuildId == guild->id;
    // An empty channel list still counts as loaded; only an unset one does not.
    input.detailsLoaded = guild && guild->channels.has_value();
    const ChannelPtr open = m_state->selectedChannel();
    input.hasChannel = open != nullptr;
    // An open channel is a conversation only while no server is selected.
    input.conversationSelected = input.serverSelected ? false : open != nullptr;
    input.groupConversation = open && open->kind == ChannelKind::group;
    return home::chatPlan(input);
}

void HomeModel::selectGuild(qint64 guildId)
{
    if (m_state)
        m_state->selectGuild(guildId);
}

void HomeModel::selectHome()
{
    if (m_state)
        m_state->selectHome();
}

void HomeModel::markAllDMsRead()
{
    if (m_state)
        m_state->markAllDMsRead();
}

void HomeModel::markGuildRead(qint64 guildId)
{
    if (!m_state)
        return;
    // The lambda takes its values as parameters, not captures: parameters live in the coroutine's
    // frame, while the lambda object is gone before a suspended task resumes. The QPointer covers
    // a model destroyed during the wait.
    detach(
        [](QPointer<HomeModel> self, QCoro::Task<void> marking) -> QCoro::Task<void> {
            QString failure;
            try {
                co_await std::move(marking);
                // Success ends here, so the notice below is reached only after a failure.
                co_return;
            } catch (const ApiException &error) {
                failure = error.message();
            } catch (const std::exception &error) {
                failure = QString::fromUtf8(error.what());
            }
            if (self)
                emit self->notice(failure);
        }(this, m_state->markGuildRead(guildId)),
        "mark server read");
}

void HomeModel::selectChannel(qint64 channelId)
{
    if (!m_state)
        return;
    // An id the store does not know leaves the selection alone.
    if (const ChannelPtr channel = m_state->channelById(channelId))
        m_state->selectChannel(*channel);
}

void HomeModel::selectConversation(qint64 conversationId)
{
    if (m_state)
        m_state->selectDM(conversationId);
}

void HomeModel::phoneBack()
{
    // Hiding the stage belongs to the voice controller; until it is published here the
    // stage flag is this model's own.
    const QString before = m_pages.page;
    if (m_pages.back(m_stageVisible)) {
        // Set directly, because setStageVisible would also run buildPhone on pages that back() has
        // just changed.
        m_stageVisible = false;
        emit stageVisibleChanged();
        refreshPlan();
    }
    // This path does not go through build(), so the pages are told here which stage flag they were
    // left with.
    m_pages.lastStageVisible = m_stageVisible;
    if (m_pages.page != before)
        emit phonePageChanged();
}

} // namespace orvell
