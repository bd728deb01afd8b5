#include "server_members_model.h"

namespace orvell {

using members::MemberListRow;

ServerMembersModel::ServerMembersModel(QObject *parent)
    : KeyedListModel(parent)
{}

void ServerMembersModel::setAppState(AppState *state)
{
    if (this->state() == state)
        return;
    setState(state);
    emit appStateChanged();
}

void ServerMembersModel::setVoice(VoiceView *voice)
{
    if (m_voice == voice)
        return;
    disconnect(m_voiceConnection);
    m_voice = voice;
    if (voice)
        m_voiceConnection =
            connect(voice, &VoiceView::changed, this, [this] { speakingChanged(); });
    speakingChanged();
    emit voiceChanged();
}

GuildPtr ServerMembersModel::shownGuild() const
{
    return state() ? state()->selectedGuild() : nullptr;
}

bool ServerMembersModel::speaking(qint64 userId) const
{
    return m_voice && m_voice->isSpeaking(userId);
}

bool ServerMembersModel::note(const StoreChanges &changes)
{
    // Roles, the owner, voice states and channel names all reshape groups or second lines.
    if (changes.all || changes.guildList ||
        (m_guildId != 0 &&
         (changes.members.contains(m_guildId) || changes.guilds.contains(m_guildId) ||
          changes.voice.contains(m_guildId) || changes.channelLists.contains(m_guildId)))) {
        m_rebuild = true;
        return true;
    }
    bool kept = false;
    if (changes.selection) {
        m_guildCheck = true;
        kept = true;
    }
    if (m_guildId != 0 && !changes.channels.isEmpty()) {
        // A renamed voice channel shows under the names of those in it.
        if (const GuildPtr guild = shownGuild()) {
            for (const auto &[userId, voice] : guild->voiceStates) {
                if (changes.channels.contains(voice.channelId)) {
                    m_rebuild = true;
                    return true;
                }
            }
        }
    }
    kept |= keepShown(changes.users);
    // The user's own presence follows their status and idleness.
    if (changes.session && state() && state()->me() && contains(state()->me()->id)) {
        m_updates.insert(state()->me()->id);
        kept = true;
    }
    return kept;
}

bool ServerMembersModel::rebuildDue()
{
    if (!std::exchange(m_guildCheck, false))
        return false;
    const GuildPtr guild = shownGuild();
    return (guild ? guild->id : 0) != m_guildId;
}

void ServerMembersModel::update(const IdSet &keys)
{
    const GuildPtr guild = shownGuild();
    if (!guild)
        return;
    // A member who keeps their group and name keeps their place: patch the row alone.
    // Anyone else moves, and group counts change, so the whole order is made again.
    QList<MemberListRow> patched;
    for (const qint64 id : keys) {
        const auto member = guild->members.find(id);
        const int at = rowOf(id);
        if (member == guild->members.end() || at < 0) {
            rebuild();
            return;
        }
        MemberListRow row =
            members::memberRow(*guild, member->second, state()->presenceOf(id), speaking(id));
        const MemberListRow &old = rows().at(at);
        if (row.group != old.group || row.text != old.text) {
            rebuild();
            return;
        }
        patched.append(std::move(row));
    }
    for (const MemberListRow &row : std::as_const(patched))
        updateRow(row);
}

void ServerMembersModel::rebuild()
{
    const GuildPtr guild = shownGuild();
    const qint64 id = guild ? guild->id : 0;
    QList<MemberListRow> next;
    if (guild) {
        AppState *store = state();
        next = members::memberRows(
            *guild, [store](qint64 userId) { return store->presenceOf(userId); },
            [this](qint64 userId) { return speaking(userId); });
    }
    setRows(std::move(next));
    if (id != m_guildId) {
        m_guildId = id;
        emit guildChanged();
    }
}

void ServerMembersModel::speakingChanged()
{
    // Only the flags change: the rows whose flag differs get a data change.
    const QList<MemberListRow> current = rows();
    for (MemberListRow row : current) {
        if (row.caption)
            continue;
        const bool now = speaking(row.key);
        if (row.speaking != now) {
            row.speaking = now;
            updateRow(row);
        }
    }
}

} // namespace orvell
