/*
 * Backs a searchable list of places to jump to, steps the selection through guilds and channels,
 * and exposes the shortcut table as a model. For the list, note() picks out the store changes that
 * matter, rebuild() gathers every target into m_targets, and refilter() narrows them by the query
 * into m_shown and publishes one row per target in the same order. That shared order lets
 * activate() use a row number as an index into m_shown. A query change reruns only the filter.
 * KeyNavigator keeps no list and reads the store's current selection on each step.
 */
#include "switcher_model.h"

namespace orvell {

namespace {

QString pictureName(switcher::Picture picture)
{
    switch (picture) {
    case switcher::Picture::avatar:
        return QStringLiteral("avatar");
    case switcher::Picture::group:
        return QStringLiteral("group");
    case switcher::Picture::hash:
        return QStringLiteral("hash");
    case switcher::Picture::speaker:
        return QStringLiteral("speaker");
    case switcher::Picture::server:
        return QStringLiteral("server");
    }
    return {};
}

} // namespace

std::span<const RowRole<SwitcherRow>> SwitcherRow::roles()
{
    // Static because the returned span only points at the table, which has to outlive the call.
    static constexpr RowRole<SwitcherRow> table[]{{"rowKey", rowField<&SwitcherRow::key>},
                                                  {"title", rowField<&SwitcherRow::title>},
                                                  {"kindLabel", rowField<&SwitcherRow::kindLabel>},
                                                  {"picture", rowField<&SwitcherRow::picture>},
                                                  {"user", rowField<&SwitcherRow::user>}};
    return table;
}

SwitcherModel::SwitcherModel(QObject *parent)
    : KeyedListModel<SwitcherRow>(parent)
{}

void SwitcherModel::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    emit appStateChanged();
}

void SwitcherModel::setActions(StoreActions *actions)
{
    if (m_actions == actions)
        return;
    m_actions = actions;
    emit actionsChanged();
}

void SwitcherModel::setVoice(VoiceView *voice)
{
    if (m_voice == voice)
        return;
    m_voice = voice;
    emit voiceChanged();
}

void SwitcherModel::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    // The filter carries the old highlight over, so the reset has to follow it for a new query to
    // start at its first row. queryChanged comes last, when rows and highlight already fit the new
    // text.
    refilter();
    setHighlight(0);
    emit queryChanged();
}

void SwitcherModel::moveHighlight(int step)
{
    // With no rows the highlight stays put, and stepIndex is not asked to step through an empty
    // list.
    if (count() > 0)
        setHighlight(switcher::stepIndex(m_highlight, count(), step));
}

// Only opening a conversation through the store actions yields a call to wait for; the other
// actions run directly and return null. Null also comes back without a store, for a row out of
// range or when the needed helper is not set, so it does not tell success from failure.
PendingCall *SwitcherModel::activate(int row)
{
    AppState *store = state();
    if (!store || row < 0 || row >= m_shown.size())
        return nullptr;
    const switcher::Target &target = m_shown.at(row);
    switch (target.action) {
    case switcher::Action::selectDM:
        store->selectDM(target.id);
        break;
    case switcher::Action::selectChannel:
        // Targets date from the last rebuild, so the channel is looked up again by id; if the
        // store no longer has it, nothing is selected.
        if (const ChannelPtr channel = store->channelById(target.id))
            store->selectChannel(*channel);
        break;
    case switcher::Action::joinVoice:
        if (m_voice)
            m_voice->join(target.id);
        break;
    case switcher::Action::selectGuild:
        store->selectGuild(target.id);
        break;
    case switcher::Action::openDM:
        if (m_actions)
            return m_actions->openDM({QVariant(target.id)});
        break;
    }
    return nullptr;
}

bool SwitcherModel::note(const StoreChanges &changes)
{
    // A short-lived list: whatever touches a title, a label or a picture rebuilds it, and the
    // diff keeps the rows that did not change.
    if (changes.all || changes.session || changes.guildList || changes.conversationList ||
        changes.friends || !changes.guilds.isEmpty() || !changes.channelLists.isEmpty() ||
        !changes.channels.isEmpty() || !changes.users.isEmpty() || !changes.members.isEmpty()) {
        m_rebuild = true;
        return true;
    }
    return false;
}

void SwitcherModel::rebuild()
{
    const AppState *store = state();
    // Without a signed-in user the own id is passed as 0. Without a store the targets become
    // empty, and the filter run below then clears the rows.
    m_targets = store ? switcher::buildTargets(store->dms(), store->guilds(), store->friends(),
                                               store->me() ? store->me()->id : 0)
                      : QList<switcher::Target>{};
    refilter();
}

void SwitcherModel::refilter()
{
    m_shown = switcher::filterTargets(m_targets, m_query);
    QList<SwitcherRow> rows;
    rows.reserve(m_shown.size());
    for (const switcher::Target &target : std::as_const(m_shown)) {
        SwitcherRow row;
        row.key = keyOf(target);
        row.title = target.title;
        row.kindLabel = target.kindLabel;
        row.picture = pictureName(target.picture);
        // Only avatar rows fill the user map; the other pictures leave it empty. A missing avatar
        // id becomes an empty string.
        if (target.picture == switcher::Picture::avatar)
            row.user = {{QStringLiteral("displayName"), target.user.displayName},
                        {QStringLiteral("avatarColor"), target.user.avatarColor},
                        {QStringLiteral("avatarId"), target.user.avatarId.value_or(QString())}};
        rows.append(std::move(row));
    }
    setRows(std::move(rows));
    // Has to follow setRows, because count() must already be that of the new rows when the
    // highlight is fitted to them.
    setHighlight(switcher::keepHighlight(m_highlight, count()));
}

void SwitcherModel::setHighlight(int highlight)
{
    if (m_highlight == highlight)
        return;
    m_highlight = highlight;
    emit highlightChanged();
}

qint64 SwitcherModel::keyOf(const switcher::Target &target)
{
    // Ids of different kinds may coincide, so a place is its action and id.
    const std::pair<int, qint64> place{static_cast<int>(target.action), target.id};
    auto it = m_keys.constFind(place);
    // A place gets the next number the first time it is seen, starting at 1, and keeps it when the
    // query hides it and shows it again, so the row diff recognises it. Numbering by size stays
    // unique only while no entry is removed from the map.
    if (it == m_keys.cend())
        it = m_keys.insert(place, m_keys.size() + 1);
    return it.value();
}

KeyNavigator::KeyNavigator(QObject *parent)
    : QObject(parent)
{}

void KeyNavigator::setState(AppState *state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit appStateChanged();
}

void KeyNavigator::moveGuild(int step)
{
    if (!m_state)
        return;
    QList<qint64> ids;
    ids.reserve(m_state->guilds().size());
    for (const GuildPtr &guild : m_state->guilds())
        ids.append(guild->id);
    // A result of 0 stands for the home view, which takes part in the stepping alongside the
    // guilds.
    const qint64 next = switcher::guildAfterStep(ids, m_state->selectedGuildId(), step);
    if (next == 0)
        m_state->selectHome();
    else
        m_state->selectGuild(next);
}

void KeyNavigator::moveChannel(int step)
{
    if (!m_state)
        return;
    const GuildPtr guild = m_state->selectedGuild();
    if (!guild)
        return;
    const ChannelPtr selected = m_state->selectedChannel();
    // With no channel selected the step starts from nullopt; a null result leaves the selection as
    // it is.
    const ChannelPtr next = switcher::channelAfterStep(
        *guild, selected ? std::optional<qint64>(selected->id) : std::nullopt, step);
    if (next)
        m_state->selectChannel(*next);
}

int ShortcutTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(switcher::shortcutTable().size());
}

QVariant ShortcutTableModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, foreign and out-of-range indexes, so the at() below stays within the table.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const switcher::ShortcutEntry &entry = switcher::shortcutTable().at(index.row());
    if (role == Qt::UserRole + 1)
        return entry.keys;
    if (role == Qt::UserRole + 2)
        return entry.description;
    return {};
}

QHash<int, QByteArray> ShortcutTableModel::roleNames() const
{
    // These numbers have to match the ones tested in data(), or QML would read the wrong column or
    // nothing.
    return {{Qt::UserRole + 1, "keys"}, {Qt::UserRole + 2, "description"}};
}

} // namespace orvell
