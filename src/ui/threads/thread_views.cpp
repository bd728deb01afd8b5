/*
 * Keeps three views of threads in step with the store and passes thread commands on to it. The
 * list model refills its rows from the store, while the chip and the intro build a Seen snapshot
 * and emit changed when it differs from the last one. These two also listen to a message history,
 * the chip to its channel's and the intro to that of the thread's parent, and attach to it once it
 * exists. The list and the chip run a one-minute timer while they show something that may age.
 * ThreadActions wraps store calls in PendingCall objects and answers small lookups.
 */
#include "thread_views.h"

#include "state/channel_actions.h"
#include "thread_rules.h"

#include <chrono>

namespace orvell {

namespace {

using namespace std::chrono_literals;

// The error text of the calls ThreadActions fails at once when it has no store.
QString noStore()
{
    return QStringLiteral("Нет соединения с сервером");
}

// Ages are measured by the store's clock, not read from the system here.
QDateTime nowOf(const AppState &state)
{
    return QDateTime::fromMSecsSinceEpoch(state.now());
}

// Every row signal of a history, to one handler.
QList<QMetaObject::Connection> followHistory(const ChannelMessagesPtr &history, QObject *context,
                                             const std::function<void()> &changed)
{
    QList<QMetaObject::Connection> list;
    if (!history)
        return list;
    const ChannelMessages *h = history.get();
    // The row range is dropped, since the views recompute in full whatever changed. Having context
    // as the receiver makes Qt cut the connections when the view is destroyed.
    const auto rows = [changed](qsizetype, qsizetype) { changed(); };
    list << QObject::connect(h, &ChannelMessages::inserted, context, rows)
         << QObject::connect(h, &ChannelMessages::updated, context, rows)
         << QObject::connect(h, &ChannelMessages::removed, context, rows)
         << QObject::connect(h, &ChannelMessages::wasReset, context, changed);
    return list;
}

void disconnectAll(QList<QMetaObject::Connection> &connections)
{
    // as_const keeps the loop from detaching the implicitly shared list.
    for (const QMetaObject::Connection &c : std::as_const(connections))
        QObject::disconnect(c);
    connections.clear();
}

} // namespace

// The popover's list -----------------------------------------------------------------------------

std::span<const RowRole<ThreadRow>> ThreadRow::roles()
{
    // The row's key reaches QML as "threadId". The table is static because the returned span
    // merely points into it.
    static constexpr RowRole<ThreadRow> table[]{
        {"threadId", rowField<&ThreadRow::key>},
        {"name", rowField<&ThreadRow::name>},
        {"unread", rowField<&ThreadRow::unread>},
        {"muted", rowField<&ThreadRow::muted>},
        {"mentionCount", rowField<&ThreadRow::mentionCount>},
        {"detail", rowField<&ThreadRow::detail>}};
    return table;
}

ThreadListModel::ThreadListModel(QObject *parent)
    : KeyedListModel(parent)
{
    // A minute is the finest unit the age texts show. The timer is not started here; refill starts
    // it once there are rows.
    m_clock.setInterval(60s);
    connect(&m_clock, &QTimer::timeout, this, &ThreadListModel::refill);
}

void ThreadListModel::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    emit appStateChanged();
}

void ThreadListModel::setChannelId(qint64 id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    // Done before the signal, so handlers of channelIdChanged run after the refill for the new
    // channel.
    refill();
    emit channelIdChanged();
}

// 0 without a store or for an unknown channel; note tests for it before looking into the channel
// lists.
qint64 ThreadListModel::guildId() const
{
    const ChannelPtr channel = state() ? state()->channelById(m_channelId) : nullptr;
    return channel ? channel->guildId : 0;
}

bool ThreadListModel::note(const StoreChanges &changes)
{
    // A rebuild is requested through m_rebuild when everything changed, when the server's channel
    // list changed, as threads may have come or gone, or when the parent channel itself changed.
    // Otherwise the changed channel ids go to keepShown.
    const qint64 guild = guildId();
    if (changes.all || (guild != 0 && changes.channelLists.contains(guild)) ||
        changes.channels.contains(m_channelId)) {
        m_rebuild = true;
        return true;
    }
    return keepShown(changes.channels);
}

void ThreadListModel::refill()
{
    // Stays empty without a store, channel or server, and setRows then clears the list.
    QList<ThreadRow> rows;
    if (AppState *store = state()) {
        const ChannelPtr channel = store->channelById(m_channelId);
        const GuildPtr guild = channel ? store->guildById(channel->guildId) : nullptr;
        if (guild) {
            // Read once, so the ages of all rows are measured from the same moment.
            const QDateTime now = nowOf(*store);
            for (const ChannelPtr &thread : guild->threadsOf(m_channelId)) {
                ThreadRow row;
                row.key = thread->id;
                row.name = thread->name;
                row.unread = thread->hasUnread();
                row.muted = thread->muted;
                row.mentionCount = thread->mentionCount;
                row.detail = threads::threadDetail(*thread, now);
                rows.append(row);
            }
        }
    }
    // The timer runs while there are rows. A running one is left alone because QTimer::start would
    // begin its interval anew, and frequent store changes could then keep putting off the tick.
    if (rows.isEmpty())
        m_clock.stop();
    else if (!m_clock.isActive())
        m_clock.start();
    setRows(std::move(rows));
}

void ThreadListModel::select(qint64 threadId)
{
    if (!state())
        return;
    // A thread that has left the store since its row was made is ignored.
    if (const ChannelPtr thread = state()->channelById(threadId))
        state()->selectChannel(*thread);
}

// The chip
// -----------------------------------------------------------------------------------------

ThreadChipView::ThreadChipView(QObject *parent)
    : QObject(parent)
{
    m_clock.setInterval(60s);
    connect(&m_clock, &QTimer::timeout, this, &ThreadChipView::refresh);
}

void ThreadChipView::setState(AppState *state)
{
    if (m_state == state)
        return;
    // Without this the previous store would go on triggering refreshes of a view that no longer
    // reads it. Disconnecting an empty connection, as on the first call, does nothing.
    disconnect(m_connection);
    m_state = state;
    if (state) {
        m_connection =
            connect(state, &AppState::recordsChanged, this, [this](const StoreChanges &changes) {
                if (!m_history)
                    follow(); // the history may exist now
                // The shown thread, the server's channel list and the channel itself can each
                // alter the chip. The tests for 0 keep a missing thread or server from matching.
                // If follow has just refreshed, a second refresh finds the same snapshot and emits
                // nothing.
                if (changes.all ||
                    (m_seen.threadId && changes.channels.contains(m_seen.threadId)) ||
                    (m_channelGuildId && changes.channelLists.contains(m_channelGuildId)) ||
                    changes.channels.contains(m_channelId))
                    refresh();
            });
    }
    // Runs for a null store too: it lets go of the old history and clears the chip.
    follow();
    emit stateChanged();
}

void ThreadChipView::setChannelId(qint64 id)
{
    if (m_channelId == id)
        return;
    m_channelId = id;
    follow();
    emit idsChanged();
}

void ThreadChipView::setMessageId(qint64 id)
{
    if (m_messageId == id)
        return;
    m_messageId = id;
    // Another message of the same channel needs no new history, so refresh is enough here, while a
    // new channel id goes through follow.
    refresh();
    emit idsChanged();
}

void ThreadChipView::follow()
{
    const ChannelPtr channel = m_state ? m_state->channelById(m_channelId) : nullptr;
    m_channelGuildId = channel ? channel->guildId : 0;
    ChannelMessagesPtr history = m_state ? m_state->historyOf(m_channelId) : nullptr;
    // The old connections are cut before new ones are made, so the chip listens to one history at
    // a time.
    if (history != m_history) {
        disconnectAll(m_historyConnections);
        m_history = std::move(history);
        m_historyConnections = followHistory(m_history, this, [this] { refresh(); });
    }
    // Also needed when the history is unchanged, for instance when both the old and the new
    // channel have none: the callers count on follow to recompute the chip.
    refresh();
}

// Goes from the message to its thread and then to the store's record of that thread, falling back
// to the record threadOf gave when the store has none under that id. Null while the message is not
// in the history.
ChannelPtr ThreadChipView::thread() const
{
    if (!m_state || !m_history)
        return nullptr;
    const Message *message = m_history->byId(m_messageId);
    if (!message)
        return nullptr;
    ChannelPtr thread = m_state->threadOf(*message);
    // The message's own record may be older than the store's.
    if (thread) {
        if (ChannelPtr stored = m_state->channelById(thread->id))
            return stored;
    }
    return thread;
}

void ThreadChipView::refresh()
{
    // Without a thread the defaults stay, which is how the chip is cleared.
    Seen next;
    if (const ChannelPtr t = thread()) {
        next.threadId = t->id;
        next.guildId = t->guildId;
        next.name = t->name;
        next.countText = threads::chipCount(t->messageCount);
        // A thread without messages gets no age even if it has an activity time.
        if (t->messageCount > 0 && t->lastActivityAt)
            next.agoText = threads::ago(t->lastActivityAt, nowOf(*m_state));
        next.bold = t->hasUnread() && !t->muted;
    }
    // Without an age nothing on the chip depends on the clock, so the timer can rest.
    if (next.agoText.isEmpty())
        m_clock.stop();
    else if (!m_clock.isActive())
        m_clock.start();
    // Spares QML needless updates: a tick from 125 to 126 minutes leaves the age at 2 hours and
    // emits nothing.
    if (next == m_seen)
        return;
    m_seen = next;
    emit changed();
}

void ThreadChipView::open()
{
    // thread() is null without a store, so m_state can be used in the branch.
    if (const ChannelPtr t = thread())
        m_state->selectChannel(*t);
}

// The intro
// ----------------------------------------------------------------------------------------

ThreadIntroView::ThreadIntroView(QObject *parent)
    : QObject(parent)
{}

void ThreadIntroView::setState(AppState *state)
{
    if (m_state == state)
        return;
    disconnect(m_connection);
    m_state = state;
    if (state) {
        m_connection =
            connect(state, &AppState::recordsChanged, this, [this](const StoreChanges &changes) {
                // Wider than the chip's test because the intro also shows people's names: the
                // session, the server's members and any change of users count too. The parent and
                // server ids come from the last snapshot.
                const bool mine =
                    changes.all || changes.session || changes.channels.contains(m_threadId) ||
                    (m_seen.parentId && changes.channels.contains(m_seen.parentId)) ||
                    (m_seen.guildId && (changes.channelLists.contains(m_seen.guildId) ||
                                        changes.members.contains(m_seen.guildId))) ||
                    !changes.users.isEmpty();
                // While the parent's history is absent, each store change tries again, since
                // refresh is what picks it up through followParent.
                if (mine || (m_seen.parentId && !m_parentHistory))
                    refresh();
            });
    }
    refresh();
    emit stateChanged();
}

void ThreadIntroView::setThreadId(qint64 id)
{
    if (m_threadId == id)
        return;
    m_threadId = id;
    refresh();
    emit threadIdChanged();
}

void ThreadIntroView::followParent(qint64 parentId)
{
    ChannelMessagesPtr history = m_state && parentId ? m_state->historyOf(parentId) : nullptr;
    // The history alone is not enough to compare: two parents without one both give null, yet
    // m_followedParent has to move on.
    if (history == m_parentHistory && parentId == m_followedParent)
        return;
    disconnectAll(m_historyConnections);
    m_followedParent = parentId;
    m_parentHistory = std::move(history);
    m_historyConnections = followHistory(m_parentHistory, this, [this] { refresh(); });
}

void ThreadIntroView::refresh()
{
    Seen next;
    const ChannelPtr thread = m_state ? m_state->channelById(m_threadId) : nullptr;
    if (thread) {
        next.exists = true;
        next.name = thread->name;
        next.guildId = thread->guildId;
        // 0 stands for no parent here and wherever m_seen.parentId is tested.
        next.parentId = thread->parentId.value_or(0);
        if (const ChannelPtr parent = next.parentId ? m_state->channelById(next.parentId) : nullptr)
            next.parentName = parent->name;
        if (thread->creatorId)
            next.creatorName = m_state->memberName(*thread->creatorId, thread->guildId);
    }
    // Has to precede the search for the starter, which would otherwise look in the previous
    // parent's history. It also runs without a thread, where parent 0 releases the old history and
    // its connections.
    followParent(next.parentId);
    if (thread && thread->starterMessageId && m_parentHistory) {
        // The starter may not be in the loaded history; its fields then stay empty until a row
        // signal from that history causes another refresh.
        if (const Message *starter = m_parentHistory->byId(*thread->starterMessageId)) {
            next.starterId = starter->id;
            // Values are copied out, so the snapshot holds no pointer into the history.
            next.starterAuthor = {
                {QStringLiteral("displayName"), starter->author.displayName},
                {QStringLiteral("avatarColor"), starter->author.avatarColor},
                {QStringLiteral("avatarId"), starter->author.avatarId.value_or(QString())}};
            next.starterAuthorName = starter->author.displayName;
            next.starterContent = starter->content;
            // A message without text, such as one with just a file, is described by its attachment
            // label instead.
            if (starter->content.isEmpty())
                next.starterLabel = starter->attachmentLabel();
        }
    }
    if (next == m_seen)
        return;
    m_seen = next;
    emit changed();
}

void ThreadIntroView::selectParent()
{
    if (!m_state || !m_seen.parentId)
        return;
    // The id comes from the last snapshot, so the record is looked up again and may be gone by
    // now.
    if (const ChannelPtr parent = m_state->channelById(m_seen.parentId))
        m_state->selectChannel(*parent);
}

// Store calls
// --------------------------------------------------------------------------------------

ThreadActions::ThreadActions(QObject *parent)
    : QObject(parent)
{}

void ThreadActions::setState(AppState *state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

PendingCall *ThreadActions::createThread(qint64 channelId, const QString &name,
                                         qint64 fromMessageId)
{
    // Callers get a failed PendingCall instead of null, so a missing store reaches them the same
    // way as any failed call.
    if (!m_state)
        return PendingCall::failed(this, noStore());
    // A message id of 0 means the thread is not started from a message.
    const std::optional<qint64> from =
        fromMessageId ? std::optional<qint64>(fromMessageId) : std::nullopt;
    // The last argument turns the created thread into the call's result, its id; a null thread
    // gives an invalid QVariant.
    return PendingCall::start(
        this, m_state->channelActions().createThread(channelId, name, from),
        [](const ChannelPtr &thread) { return thread ? QVariant(thread->id) : QVariant(); });
}

PendingCall *ThreadActions::renameThread(qint64 threadId, const QString &name)
{
    if (!m_state)
        return PendingCall::failed(this, noStore());
    return PendingCall::start(this, m_state->channelActions().renameThread(threadId, name));
}

PendingCall *ThreadActions::deleteThread(qint64 threadId)
{
    if (!m_state)
        return PendingCall::failed(this, noStore());
    // A thread is a channel record too, so the channel calls for deleting and muting take its id.
    return PendingCall::start(this, m_state->channelActions().deleteChannel(threadId));
}

PendingCall *ThreadActions::setThreadMuted(qint64 threadId, bool muted)
{
    if (!m_state)
        return PendingCall::failed(this, noStore());
    return PendingCall::start(this, m_state->channelActions().setChannelMuted(threadId, muted));
}

// False without a store or for an unknown thread; otherwise the store decides.
bool ThreadActions::canEditThread(qint64 threadId) const
{
    const ChannelPtr thread = m_state ? m_state->channelById(threadId) : nullptr;
    return thread && m_state->canEditThread(*thread);
}

QString ThreadActions::threadName(qint64 threadId) const
{
    const ChannelPtr thread = m_state ? m_state->channelById(threadId) : nullptr;
    return thread ? thread->name : QString();
}

bool ThreadActions::threadMuted(qint64 threadId) const
{
    const ChannelPtr thread = m_state ? m_state->channelById(threadId) : nullptr;
    return thread && thread->muted;
}

// Null without a store, for message id 0, for a channel without a history and for a message not in
// it. The message belongs to the history, so callers copy what they need at once and do not keep
// the pointer.
const Message *ThreadActions::loadedMessage(qint64 channelId, qint64 messageId) const
{
    if (!m_state || !messageId)
        return nullptr;
    const ChannelMessagesPtr history = m_state->historyOf(channelId);
    return history ? history->byId(messageId) : nullptr;
}

QString ThreadActions::suggestedName(qint64 channelId, qint64 messageId) const
{
    // The pointer overload is chosen here, which turns a message that is not loaded into an empty
    // name.
    return threads::suggestThreadName(loadedMessage(channelId, messageId));
}

QString ThreadActions::authorName(qint64 channelId, qint64 messageId) const
{
    const Message *message = loadedMessage(channelId, messageId);
    return message ? message->author.displayName : QString();
}

} // namespace orvell
