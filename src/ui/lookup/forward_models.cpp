/*
 * Lets the user pick channels and conversations and forwards one message to them. The targets
 * model builds its rows from the store, filtered by the query, and keeps the ticked ids apart from
 * the rows. The controller owns that model, passes it the store and relays its changes. Sending
 * copies the ticked ids into a coroutine that forwards to one target after another, then reports
 * either an error or a result.
 */
#include "forward_models.h"

#include "api/api_exception.h"
#include "detach.h"
#include "lookup_rules.h"
#include "state/session_guard.h"

namespace orvell {

// The table is static because the span returned only points at it.
std::span<const RowRole<ForwardTargetRow>> ForwardTargetRow::roles()
{
    static constexpr RowRole<ForwardTargetRow> table[]{
        {"channelId", rowField<&ForwardTargetRow::key>},
        {"title", rowField<&ForwardTargetRow::title>},
        {"subtitle", rowField<&ForwardTargetRow::subtitle>},
        {"icon", rowField<&ForwardTargetRow::icon>},
        {"chosen", rowField<&ForwardTargetRow::chosen>}};
    return table;
}

ForwardTargetsModel::ForwardTargetsModel(QObject *parent)
    : KeyedListModel(parent)
{}

void ForwardTargetsModel::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    emit appStateChanged();
}

void ForwardTargetsModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    // Stored before the rebuild, which filters by it.
    m_query = query;
    countedRebuild();
    emit queryChanged();
}

QVariantList ForwardTargetsModel::chosen() const
{
    QVariantList ids;
    for (const qint64 id : m_chosen)
        ids.append(id);
    return ids;
}

void ForwardTargetsModel::toggle(qint64 channelId)
{
    // removeOne tells whether the id was ticked: if so it is now unticked, otherwise it is added
    // at the end. The list therefore keeps the order of ticking.
    if (!m_chosen.removeOne(channelId))
        m_chosen.append(channelId);
    // The query may have filtered the row out. The tick still changes, and rebuild() sets the
    // row's flag from m_chosen when it shows again.
    const int at = rowOf(channelId);
    if (at >= 0) {
        ForwardTargetRow row = rows().at(at);
        row.chosen = m_chosen.contains(channelId);
        updateRow(row);
    }
    emit chosenChanged();
}

bool ForwardTargetsModel::note(const StoreChanges &changes)
{
    // Titles and subtitles come from channel, thread-parent, conversation and server names;
    // the few rows are rebuilt and the difference reaches the view as row signals.
    bool due = changes.all || changes.session || changes.guildList || changes.conversationList ||
               !changes.channelLists.isEmpty() || !changes.guilds.isEmpty();
    // A changed channel matters only if it has a row here. The loop stops at the first one that
    // does.
    for (const qint64 id : changes.channels) {
        if (due)
            break;
        due = contains(id);
    }
    if (due)
        m_rebuild = true;
    return due;
}

// Nothing to do for single rows, since note() asks for a full rebuild whenever a change matters.
void ForwardTargetsModel::update(const IdSet &) {}

void ForwardTargetsModel::rebuild()
{
    QList<ForwardTargetRow> rows;
    if (state()) {
        for (const ChannelPtr &target : state()->forwardTargets()) {
            ForwardTargetRow row = rowFor(*target);
            if (lookup::targetMatches(row.title, row.subtitle, m_query))
                rows.append(std::move(row));
        }
    }
    setRows(std::move(rows));
}

ForwardTargetRow ForwardTargetsModel::rowFor(const Channel &target) const
{
    const qint64 myId = state()->me() ? state()->me()->id : 0;
    ChannelPtr parent;
    // Only a thread needs its parent, for the title. It stays null for other kinds and for a
    // parent the store doesn't know.
    if (target.kind == ChannelKind::thread && target.parentId)
        parent = state()->channelById(*target.parentId);
    const GuildPtr guild = target.isDM() ? nullptr : state()->guildById(target.guildId);
    return {target.id, lookup::targetTitle(target, parent.get(), myId),
            lookup::targetSubtitle(target, guild.get()), lookup::targetIcon(target),
            m_chosen.contains(target.id)};
}

// Sending ---------------------------------------------------------------------------------------

ForwardController::ForwardController(QObject *parent)
    : QObject(parent)
{
    connect(&m_targets, &ForwardTargetsModel::chosenChanged, this, [this] {
        emit chosenChanged();
        emit canSendChanged();
    });
}

void ForwardController::setState(AppState *state)
{
    if (state == m_state)
        return;
    m_state = state;
    m_targets.setAppState(state);
    emit appStateChanged();
}

void ForwardController::setMessageId(double id)
{
    // QML numbers are doubles, which hold whole numbers exactly up to 2^53. The comparison is made
    // after the conversion.
    const auto value = static_cast<qint64>(id);
    if (value == m_messageId)
        return;
    m_messageId = value;
    emit messageIdChanged();
}

QString ForwardController::sendLabel() const
{
    return lookup::sendLabel(m_targets.chosenCount());
}

void ForwardController::send(const QString &comment)
{
    if (!canSend() || !m_state)
        return;
    // Must come before run(): a QCoro task starts at once, and one that ended without suspending
    // would have cleared the flag already.
    setBusy(true);
    setError({});
    detach(run(m_targets.chosenIds(), comment.trimmed()), "forward");
}

// Both arguments are taken by value, so ticking other targets during the sending doesn't alter the
// list being worked through.
QCoro::Task<void> ForwardController::run(QList<qint64> targets, QString comment)
{
    // The controller may be destroyed during a co_await. This pointer then turns null, and it is
    // checked before members are touched again.
    const QPointer<ForwardController> self(this);
    const SessionGuard guard(m_state.data());
    const LookupCalls calls = m_calls.forward ? m_calls : LookupCalls::of(m_state);
    // Copied once, so every target gets the same message even if messageId is changed meanwhile.
    const qint64 messageId = m_messageId;
    int done = 0;
    bool failed = false;
    QString failure;
    for (const qint64 id : std::as_const(targets)) {
        if (!self)
            co_return;
        if (guard.stale()) {
            // Signed out meanwhile: what is left is for nobody.
            setBusy(false);
            co_return;
        }
        // A target removed since it was ticked is left out; the others still get the message.
        if (!m_state->channelById(id))
            continue;
        try {
            co_await calls.forward(messageId, id, comment);
            ++done;
        } catch (const ApiException &error) {
            // A flag of its own, because the error's text could be empty. If the third of five
            // targets fails, two have the message, the last two are not tried, and the error is
            // shown.
            failed = true;
            failure = error.message();
        } catch (const std::exception &error) {
            failed = true;
            failure = QString::fromUtf8(error.what());
        }
        if (failed)
            break;
    }
    if (!self)
        co_return;
    setBusy(false);
    // Targets done before a failure keep the message; the failure is what the user must see.
    if (failed)
        setError(failure);
    else if (done == 0)
        setError(lookup::targetsGone());
    else
        emit sent(lookup::forwardResult(done));
}

void ForwardController::setBusy(bool busy)
{
    // Sending depends on not being busy, so both signals go out, and only on a real change.
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
    emit canSendChanged();
}

void ForwardController::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

} // namespace orvell
