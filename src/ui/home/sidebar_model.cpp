/*
 * Turns the selected server, the voice session and the collapsed set into sidebar rows and a
 * header. Store reports pass through note, which decides whether they touch the shown server;
 * voice changes, the timer and category toggles ask for a rebuild directly. rebuild computes the
 * header first, because a change of server clears the collapsed set that the rows depend on. The
 * header stays as the record of what was last shown, and note, the menus and the drag checks read
 * it.
 */
#include "sidebar_model.h"

#include "state/app_state.h"

#include <chrono>

namespace orvell {

std::span<const RowRole<SidebarRow>> SidebarRow::roles()
{
    // Static storage keeps the returned span valid after the call. The kind goes out as text
    // rather than as an enum value.
    static constexpr RowRole<SidebarRow> table[]{
        {"rowKey", rowField<&SidebarRow::key>},
        {"kind", [](const SidebarRow &row) { return QVariant(sidebar::rowKindName(row.kind)); }},
        {"itemId", rowField<&SidebarRow::itemId>},
        {"name", rowField<&SidebarRow::name>},
        {"voice", rowField<&SidebarRow::voice>},
        {"categoryId", rowField<&SidebarRow::categoryId>},
        {"active", rowField<&SidebarRow::active>},
        {"unread", rowField<&SidebarRow::unread>},
        {"muted", rowField<&SidebarRow::muted>},
        {"mentions", rowField<&SidebarRow::mentions>},
        {"collapsed", rowField<&SidebarRow::collapsed>},
        {"slowmode", rowField<&SidebarRow::slowmode>},
        {"userId", rowField<&SidebarRow::userId>},
        {"user", rowField<&SidebarRow::user>},
        {"speaking", rowField<&SidebarRow::speaking>},
        {"micMuted", rowField<&SidebarRow::micMuted>},
        {"deafened", rowField<&SidebarRow::deafened>}};
    return table;
}

SidebarModel::SidebarModel(QObject *parent)
    : KeyedListModel(parent)
{
    // Rows are judged against the clock only when rebuilt, so an idle sidebar may keep an expired
    // thread up to about five minutes longer.
    m_ageTimer.setInterval(std::chrono::minutes(5));
    connect(&m_ageTimer, &QTimer::timeout, this, [this] { countedRebuild(); });
    m_ageTimer.start();
}

void SidebarModel::setAppState(AppState *state)
{
    // The parameter hides the inherited accessor, hence this->.
    if (this->state() == state)
        return;
    setState(state);
    emit appStateChanged();
}

void SidebarModel::setVoice(VoiceView *voice)
{
    if (m_voice == voice)
        return;
    disconnect(m_voiceConnection);
    m_voice = voice;
    if (voice)
        m_voiceConnection = connect(voice, &VoiceView::changed, this, [this] { voiceChanged_(); });
    // Comes before the signal, so listeners find rows that already reflect the new voice session.
    countedRebuild();
    emit voiceChanged();
}

void SidebarModel::voiceChanged_()
{
    // Speaking changes many times a second: only the shown server's voice rows care.
    const qint64 channel = m_voice ? m_voice->channelId() : 0;
    const bool here = m_voice && m_voice->guildId() == m_header.guildId;
    // The channel comparison catches leaving: by then the session may no longer name the shown
    // server, yet its old rows must go.
    if (channel != m_voiceChannel || here)
        countedRebuild();
}

GuildPtr SidebarModel::guild() const
{
    return state() ? state()->selectedGuild() : nullptr;
}

bool SidebarModel::note(const StoreChanges &changes)
{
    // The server of the last rebuild, not the current selection; a switch to another one is caught
    // by the selection flag.
    const qint64 id = m_header.guildId;
    bool due = changes.all || changes.session || changes.guildList || changes.selection;
    if (!due && id != 0) {
        due = changes.guilds.contains(id) || changes.channelLists.contains(id) ||
              changes.members.contains(id) || changes.voice.contains(id);
    }
    // These reports carry bare ids without a server, so each is looked up in the shown one. A user
    // counts here only while in one of its voice channels. The lookup is skipped when a cheaper
    // test has already decided.
    if (!due && id != 0 && (!changes.channels.isEmpty() || !changes.users.isEmpty())) {
        if (const GuildPtr shown = guild()) {
            for (const qint64 channel : changes.channels)
                due = due || shown->channel(channel) != nullptr;
            for (const qint64 user : changes.users)
                due = due || shown->voiceStates.contains(user);
        }
    }
    // Or-ed in, so an unrelated report cannot clear a rebuild that an earlier one asked for.
    m_rebuild = m_rebuild || due;
    return due;
}

void SidebarModel::rebuild()
{
    const GuildPtr shown = guild();
    Header header;
    if (shown) {
        const qint64 me = state()->me() ? state()->me()->id : 0;
        header.guildId = shown->id;
        header.myId = me;
        header.name = shown->name;
        // A missing channel list means not loaded yet, which differs from a loaded but empty one.
        header.loaded = shown->channels.has_value();
        header.rights = sidebar::rightsOf(shown->permissions, shown->ownerId, me);
        header.notify = notifyLevelName(shown->notify);
        header.muted = shown->muted;
        header.menu = sidebar::serverMenu(*shown, header.rights);
    }
    // Another server starts with every category open.
    if (header.guildId != m_header.guildId)
        m_collapsed.clear();
    // Must be compared before the old header is overwritten on the next line.
    const bool headerChanged = !(header == m_header);
    m_header = header;
    // Remembers which voice channel these rows were built for; voiceChanged_ compares against it.
    m_voiceChannel = m_voice ? m_voice->channelId() : 0;

    QList<SidebarRow> next;
    // Until the channels are loaded the list stays empty, without even the placeholder row.
    if (shown && header.loaded) {
        const ChannelPtr open = state()->selectedChannel();
        sidebar::View view;
        view.selectedId = open ? open->id : 0;
        view.voiceChannelId = m_voiceChannel;
        view.collapsed = m_collapsed;
        view.now = m_now.value_or(QDateTime::currentDateTimeUtc());
        // The callback captures a guarded pointer, so it answers false once the voice session is
        // destroyed.
        QPointer<VoiceView> voice = m_voice;
        view.speaking = [voice](qint64 user) { return voice && voice->isSpeaking(user); };
        for (const sidebar::Row &row : sidebar::rows(*shown, view))
            next.append(SidebarRow{row});
    }
    // Rows go in before guildChanged is emitted, so its handlers see the header and the rows of
    // the same server.
    setRows(std::move(next));
    if (headerChanged)
        emit guildChanged();
}

void SidebarModel::toggleCollapsed(qint64 categoryId)
{
    // remove returns false when the id was absent, meaning the category was open, so it is added
    // instead.
    if (!m_collapsed.remove(categoryId))
        m_collapsed.insert(categoryId);
    countedRebuild();
}

QStringList SidebarModel::channelMenu(qint64 channelId) const
{
    const GuildPtr shown = guild();
    const ChannelPtr channel = shown ? shown->channel(channelId) : nullptr;
    return channel ? sidebar::channelMenu(*channel, m_header.rights) : QStringList();
}

QStringList SidebarModel::categoryMenu() const
{
    return sidebar::categoryMenu(m_header.rights);
}

bool SidebarModel::accepts(bool draggedCategory, qint64 draggedId, bool targetCategory,
                           qint64 targetId) const
{
    const GuildPtr shown = guild();
    // Asks for the right to manage channels before the placement rules; dropMove repeats this
    // check, so it does not depend on accepts having been called.
    return shown && m_header.rights.manageChannels &&
           sidebar::accepts(*shown, {draggedCategory, draggedId}, {targetCategory, targetId});
}

QVariantMap SidebarModel::dropMove(bool draggedCategory, qint64 draggedId, bool targetCategory,
                                   qint64 targetId) const
{
    const GuildPtr shown = guild();
    if (!shown || !m_header.rights.manageChannels)
        return {};
    const std::optional<sidebar::Move> move =
        sidebar::dropMove(*shown, {draggedCategory, draggedId}, {targetCategory, targetId});
    if (!move)
        return {};
    return {{QStringLiteral("category"), move->category},
            {QStringLiteral("id"), move->id},
            {QStringLiteral("categoryId"), move->categoryId.value_or(0)},
            {QStringLiteral("index"), move->index}};
}

void SidebarModel::open(qint64 channelId)
{
    if (!state())
        return;
    // Happens before the lookup, so the stage is hidden even if the channel turns out to be
    // unknown.
    if (m_voice)
        m_voice->showStage(false);
    if (const ChannelPtr channel = state()->channelById(channelId))
        state()->selectChannel(*channel);
}

} // namespace orvell
