#include "home_model.h"

#include "records/guild.h"

namespace orvell {

namespace {

QVariantMap channelEntry(const Channel &channel, qint64 selectedId)
{
    return {{QStringLiteral("id"), channel.id},
            {QStringLiteral("name"), channel.name},
            {QStringLiteral("voice"), channel.kind == ChannelKind::voice},
            {QStringLiteral("selected"), channel.id == selectedId},
            {QStringLiteral("unread"), channel.hasUnread()},
            {QStringLiteral("mentions"), channel.mentionCount}};
}

} // namespace

HomeModel::HomeModel(QObject *parent)
    : QObject(parent)
{}

void HomeModel::setState(AppState *state)
{
    if (m_state == state)
        return;
    disconnect(m_connection);
    m_state = state;
    if (state) {
        m_connection = connect(state, &AppState::changed, this, &HomeModel::storeChanged);
        // What was opened before the home screen came is not a new opening.
        m_pages.lastOpenCount = state->channelOpenCount();
    }
    emit changed();
}

void HomeModel::storeChanged()
{
    buildPhone();
    emit changed();
}

void HomeModel::buildPhone()
{
    if (m_phone && m_state)
        m_pages.build(m_state->channelOpenCount(), m_stageVisible);
}

bool HomeModel::connected() const
{
    return m_state && m_state->connection() == RealtimeStatus::Connected;
}

QString HomeModel::myName() const
{
    return m_state && m_state->me() ? m_state->me()->displayName : QString();
}

QVariantList HomeModel::guilds() const
{
    QVariantList list;
    if (!m_state)
        return list;
    const GuildPtr selected = m_state->selectedGuild();
    for (const GuildPtr &guild : m_state->guilds()) {
        list.append(QVariantMap{{QStringLiteral("id"), guild->id},
                                {QStringLiteral("name"), guild->name},
                                {QStringLiteral("selected"), selected == guild},
                                {QStringLiteral("mentions"), guild->mentionCount()},
                                {QStringLiteral("unread"), guild->hasUnread()}});
    }
    return list;
}

bool HomeModel::homeSelected() const
{
    return m_state && m_state->selectedGuildId().value_or(0) == 0;
}

QString HomeModel::selectedGuildName() const
{
    const GuildPtr guild = m_state ? m_state->selectedGuild() : nullptr;
    return guild ? guild->name : QString();
}

ChannelPtr HomeModel::openChannel() const
{
    return m_state ? m_state->selectedChannel() : nullptr;
}

QVariantList HomeModel::channels() const
{
    QVariantList list;
    const GuildPtr guild = m_state ? m_state->selectedGuild() : nullptr;
    if (!guild || !guild->channels)
        return list;
    const ChannelPtr open = openChannel();
    const qint64 openId = open ? open->id : 0;
    for (const ChannelPtr &channel : guild->channelsIn(std::nullopt))
        list.append(channelEntry(*channel, openId));
    for (const Category &category : guild->categories) {
        for (const ChannelPtr &channel : guild->channelsIn(category.id))
            list.append(channelEntry(*channel, openId));
    }
    return list;
}

QString HomeModel::selectedChannelName() const
{
    const ChannelPtr channel = openChannel();
    if (!channel)
        return {};
    if (channel->isDM() && m_state->me())
        return channel->dmTitle(m_state->me()->id);
    return channel->name;
}

qint64 HomeModel::selectedChannelId() const
{
    const ChannelPtr channel = openChannel();
    return channel ? channel->id : 0;
}

QVariantList HomeModel::conversations() const
{
    QVariantList list;
    if (!m_state)
        return list;
    const qint64 me = m_state->me() ? m_state->me()->id : 0;
    const qint64 selected = m_state->selectedDmId().value_or(0);
    for (const ChannelPtr &dm : m_state->dms()) {
        list.append(QVariantMap{{QStringLiteral("id"), dm->id},
                                {QStringLiteral("name"), dm->dmTitle(me)},
                                {QStringLiteral("selected"), homeSelected() && dm->id == selected},
                                {QStringLiteral("unread"), dm->unreadCount}});
    }
    return list;
}

QVariantList HomeModel::members() const
{
    QVariantList list;
    if (!m_state)
        return list;
    auto add = [&](const Member &member) {
        list.append(QVariantMap{
            {QStringLiteral("name"), member.user.displayName},
            {QStringLiteral("presence"), presenceName(m_state->presenceOf(member.user.id))}});
    };
    if (const GuildPtr guild = m_state->selectedGuild()) {
        for (const auto &[id, member] : guild->members)
            add(member);
    } else if (const ChannelPtr dm = openChannel()) {
        for (const Member &member : dm->dmMembers)
            add(member);
    }
    return list;
}

QVariantList HomeModel::friends() const
{
    QVariantList list;
    if (!m_state)
        return list;
    for (const Friend &entry : m_state->friends()) {
        list.append(QVariantMap{{QStringLiteral("name"), entry.user.displayName},
                                {QStringLiteral("status"), entry.status},
                                {QStringLiteral("presence"), presenceName(entry.presence)}});
    }
    return list;
}

void HomeModel::setWide(bool wide)
{
    if (m_wide == wide)
        return;
    m_wide = wide;
    emit changed();
}

void HomeModel::setPhone(bool phone)
{
    if (m_phone == phone)
        return;
    m_phone = phone;
    buildPhone();
    emit changed();
}

void HomeModel::setMembersLeft(bool left)
{
    if (m_membersLeft == left)
        return;
    m_membersLeft = left;
    emit changed();
}

void HomeModel::setMembersVisible(bool visible)
{
    if (m_membersVisible == visible)
        return;
    m_membersVisible = visible;
    emit changed();
}

void HomeModel::setSearchQuery(const QString &query)
{
    const QString trimmed = query.trimmed();
    if (m_searchQuery == trimmed)
        return;
    m_searchQuery = trimmed;
    emit changed();
}

void HomeModel::setStageVisible(bool visible)
{
    if (m_stageVisible == visible)
        return;
    m_stageVisible = visible;
    buildPhone();
    emit changed();
}

home::ChatPlan HomeModel::plan() const
{
    home::ChatInput input;
    input.wide = m_wide && !m_phone;
    input.membersLeft = m_membersLeft;
    input.membersVisible = m_membersVisible;
    input.searchQuery = m_searchQuery;
    input.stageVisible = m_stageVisible;
    if (!m_state)
        return home::chatPlan(input);
    input.serverSelected = !homeSelected();
    input.hasServers = !m_state->guilds().isEmpty();
    const GuildPtr guild = m_state->selectedGuild();
    input.guildFound = guild != nullptr;
    input.guildId = guild ? guild->id : 0;
    input.detailsLoaded = guild && guild->channels.has_value();
    const ChannelPtr open = openChannel();
    input.hasChannel = open != nullptr;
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

void HomeModel::selectChannel(qint64 channelId)
{
    if (!m_state)
        return;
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
    if (m_pages.back(m_stageVisible))
        m_stageVisible = false;
    m_pages.lastStageVisible = m_stageVisible;
    emit changed();
}

} // namespace orvell
