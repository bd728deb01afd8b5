/*
 * Runs the message search of a server and the list of a channel's pinned messages. Both models
 * keep the messages they received and derive their rows from them in rebuild(), so a store report
 * can refresh names and colours without a new request. Changed properties start a zero-interval
 * timer, whose handler raises m_generation, clears the old results and sends the request. A reply
 * is used only while its generation is still the current one. Requests go through m_calls, or
 * through the store's own operations where no replacement is set.
 */
#include "result_lists.h"

#include "api/api_exception.h"
#include "detach.h"
#include "lookup_rules.h"
#include "state/session_guard.h"

#include <QColor>

namespace orvell {

namespace {

QString failureText(const std::exception &error)
{
    // An ApiException carries its text as a QString; other exceptions offer only what(), read as
    // UTF-8.
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        return api->message();
    return QString::fromUtf8(error.what());
}

} // namespace

QVariantMap resultCardMap(const Message &message, const Guild *guild)
{
    const User &author = message.author;
    // Without a server, or without a colour for this member, hasNameColor is false and nameColor
    // is merely a transparent filler. fromRgba takes the top byte as alpha, so the colour value
    // has to include it.
    const std::optional<quint32> color = guild ? guild->nameColor(author.id) : std::nullopt;
    return {
        {QStringLiteral("messageId"), message.id},
        {QStringLiteral("channelId"), message.channelId},
        {QStringLiteral("guildId"), guild ? guild->id : qint64(0)},
        {QStringLiteral("authorName"), author.displayName},
        {QStringLiteral("author"),
         QVariantMap{{QStringLiteral("displayName"), author.displayName},
                     {QStringLiteral("avatarColor"), author.avatarColor},
                     {QStringLiteral("avatarId"), author.avatarId.value_or(QString())}}},
        {QStringLiteral("hasNameColor"), color.has_value()},
        {QStringLiteral("nameColor"), color ? QColor::fromRgba(*color) : QColor(Qt::transparent)},
        {QStringLiteral("date"), lookup::cardDate(message.createdAt)},
        {QStringLiteral("content"), lookup::cardContent(message.content)},
        {QStringLiteral("attachmentLine"), lookup::cardAttachmentLine(message)}};
}

std::span<const RowRole<ResultRow>> ResultRow::roles()
{
    // Static, because the returned span only points at the table.
    static constexpr RowRole<ResultRow> table[]{{"messageId", rowField<&ResultRow::key>},
                                                {"channelId", rowField<&ResultRow::channelId>},
                                                {"card", rowField<&ResultRow::card>},
                                                {"channelLabel", rowField<&ResultRow::label>}};
    return table;
}

// Search ----------------------------------------------------------------------------------------

SearchResultsModel::SearchResultsModel(QObject *parent)
    : KeyedListModel(parent)
{
    // Server and query are set one after the other: one request for both.
    m_restartTimer.setSingleShot(true);
    m_restartTimer.setInterval(0);
    connect(&m_restartTimer, &QTimer::timeout, this, &SearchResultsModel::restart);
}

void SearchResultsModel::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    schedule();
    emit stateChanged();
}

void SearchResultsModel::setGuildId(double id)
{
    const auto value = static_cast<qint64>(id);
    if (value == m_guildId)
        return;
    m_guildId = value;
    schedule();
    emit guildIdChanged();
}

void SearchResultsModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    schedule();
    emit queryChanged();
}

bool SearchResultsModel::hasMore() const
{
    // Compares the distinct messages held with the service's count: 25 of 60 means more, unless an
    // empty page has already ended the paging.
    return !m_exhausted && m_messages.size() < m_total;
}

QString SearchResultsModel::caption() const
{
    // Only the first page shows the searching text; while later pages load, the count stays.
    if (m_loading && m_messages.isEmpty())
        return QStringLiteral("Ищем…");
    return QStringLiteral("Найдено: %1").arg(m_total);
}

bool SearchResultsModel::searchable() const
{
    return state() && m_guildId != 0 && !m_query.trimmed().isEmpty();
}

void SearchResultsModel::schedule()
{
    // Starting a running timer again leaves a single timeout pending, so several setters in one
    // turn lead to one restart().
    m_restartTimer.start();
    // Searching from now on, though the request leaves at the end of the loop turn.
    if (searchable() && !m_loading) {
        m_loading = true;
        emit progressChanged();
    }
}

void SearchResultsModel::restart()
{
    // Makes a reply still under way outdated, so fetchPage() drops it instead of adding it to the
    // new results.
    ++m_generation;
    m_messages.clear();
    m_received = 0;
    m_total = 0;
    m_exhausted = false;
    // schedule() may have set this already. fetch() sets it again if there is something to search
    // for; otherwise the signal below reports that the search is over.
    m_loading = false;
    m_error.clear();
    setRows({});
    if (searchable())
        fetch();
    else
        emit progressChanged();
}

void SearchResultsModel::loadMore()
{
    // An error blocks further paging until restart() or fetch() clears it, so a view that keeps
    // asking for more does not repeat a failing request.
    if (m_loading || !m_error.isEmpty() || !hasMore())
        return;
    fetch();
}

void SearchResultsModel::fetch()
{
    if (!state())
        return;
    m_loading = true;
    m_error.clear();
    emit progressChanged();
    detach(fetchPage(m_generation, m_received), "search");
}

QCoro::Task<void> SearchResultsModel::fetchPage(quint64 generation, int offset)
{
    // The model can be destroyed while the request waits. After the await, self is tested before
    // any member is read.
    const QPointer<SearchResultsModel> self(this);
    const SessionGuard guard(state());
    // A copy in the coroutine's frame, so the function being awaited stays alive even if the model
    // goes or gets other calls.
    const LookupCalls calls = m_calls.search ? m_calls : LookupCalls::of(state());
    SearchPage page;
    QString failure;
    bool failed = false;
    try {
        page = co_await calls.search(m_guildId, m_query, offset);
    } catch (const std::exception &error) {
        // The failure is only noted here and shown after the checks below, so an error from an
        // abandoned query never appears.
        failed = true;
        failure = failureText(error);
    }
    // An answer for an earlier query (or for a panel that closed) is for nobody.
    if (!self || generation != m_generation || guard.stale())
        co_return;
    m_loading = false;
    // Messages from earlier pages stay listed when a later page fails.
    if (failed) {
        m_error = failure;
    } else {
        // The offset counts repeated messages too, unlike m_messages. With a total of 50 and two
        // pages of 25 that share one message, 49 are held and the next offset is 50; hasMore()
        // stays true until an empty page comes back.
        m_received += static_cast<int>(page.messages.size());
        m_total = page.total;
        // The service's count may be more than it gives: an empty page ends the paging.
        if (page.messages.isEmpty())
            m_exhausted = true;
        for (Message &message : page.messages) {
            // Pages can overlap, and the message id is the row's key, so a message already held is
            // skipped.
            const bool known = std::any_of(m_messages.cbegin(), m_messages.cend(),
                                           [&](const Message &m) { return m.id == message.id; });
            if (!known)
                m_messages.append(std::move(message));
        }
        rebuild();
    }
    emit progressChanged();
}

void SearchResultsModel::open(double messageId)
{
    // The channel to jump to comes from the row, since results span the whole server; an id that
    // is not listed does nothing.
    const int at = rowOf(static_cast<qint64>(messageId));
    if (state() && at >= 0)
        detach(state()->jumpToMessage(rows().at(at).channelId, rows().at(at).key), "jump");
}

bool SearchResultsModel::note(const StoreChanges &changes)
{
    // Labels follow the server's channels, name colours its members and roles.
    if (changes.all || changes.channelLists.contains(m_guildId) ||
        changes.members.contains(m_guildId) || changes.guilds.contains(m_guildId)) {
        m_rebuild = true;
        return true;
    }
    return false;
}

// Nothing to do per key: note() asks for a full rebuild for every change it accepts.
void SearchResultsModel::update(const IdSet &) {}

void SearchResultsModel::rebuild()
{
    QList<ResultRow> rows;
    // May be null; the cards then have no name colours and the labels read "#?".
    const GuildPtr guild = state() ? state()->guildById(m_guildId) : nullptr;
    for (const Message &message : std::as_const(m_messages))
        rows.append({message.id, message.channelId, resultCardMap(message, guild.get()),
                     lookup::resultLabel(guild.get(), message.channelId)});
    setRows(std::move(rows));
}

// Pins ------------------------------------------------------------------------------------------

PinsModel::PinsModel(QObject *parent)
    : KeyedListModel(parent)
{
    m_reloadTimer.setSingleShot(true);
    // As in the search, the store and the channel are set one after the other and should cause one
    // load.
    m_reloadTimer.setInterval(0);
    connect(&m_reloadTimer, &QTimer::timeout, this, &PinsModel::reload);
}

void PinsModel::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    // The right to unpin is read from the store without a request, so it is updated at once while
    // the list waits for the timer.
    refreshCanUnpin();
    m_reloadTimer.start();
    emit stateChanged();
}

void PinsModel::setChannelId(double id)
{
    const auto value = static_cast<qint64>(id);
    if (value == m_channelId)
        return;
    m_channelId = value;
    refreshCanUnpin();
    m_reloadTimer.start();
    emit channelIdChanged();
}

void PinsModel::reload()
{
    // Raised even when nothing will be loaded, so that a reply for the previous channel cannot
    // fill the cleared list.
    ++m_generation;
    m_messages.clear();
    m_error.clear();
    setRows({});
    m_loading = state() && m_channelId != 0;
    emit progressChanged();
    if (m_loading)
        detach(load(m_generation), "pins");
}

QCoro::Task<void> PinsModel::load(quint64 generation)
{
    const QPointer<PinsModel> self(this);
    const SessionGuard guard(state());
    const LookupCalls calls = m_calls.pins ? m_calls : LookupCalls::of(state());
    QList<Message> pinned;
    QString failure;
    bool failed = false;
    try {
        pinned = co_await calls.pins(m_channelId);
    } catch (const std::exception &error) {
        failed = true;
        failure = failureText(error);
    }
    // The order matters: m_generation may be read only once self is known to exist.
    if (!self || generation != m_generation || guard.stale())
        co_return;
    m_loading = false;
    if (failed)
        m_error = failure;
    else
        m_messages = std::move(pinned);
    rebuild();
    emit progressChanged();
}

PendingCall *PinsModel::unpin(double messageId)
{
    // The caller gets a PendingCall either way, so a missing store reaches it by the same path as
    // a failed request.
    if (!state())
        return PendingCall::failed(this, QStringLiteral("Нет соединения с сервером"));
    return PendingCall::start(this, unpinTask(static_cast<qint64>(messageId)));
}

QCoro::Task<void> PinsModel::unpinTask(qint64 messageId)
{
    const QPointer<PinsModel> self(this);
    const SessionGuard guard(state());
    const LookupCalls calls = m_calls.setPinned ? m_calls : LookupCalls::of(state());
    // A failure goes to the caller, which shows it; the card stays.
    co_await calls.setPinned(messageId, false);
    // The generation is not compared here: the removal goes by message id, so if another channel
    // was opened meanwhile, no card matches.
    if (!self || guard.stale())
        co_return;
    m_messages.removeIf([messageId](const Message &m) { return m.id == messageId; });
    rebuild();
}

void PinsModel::open(double messageId)
{
    // Every pin belongs to the model's own channel, so no row has to be looked up as in the
    // search.
    if (state() && m_channelId != 0)
        detach(state()->jumpToMessage(m_channelId, static_cast<qint64>(messageId)), "jump");
}

void PinsModel::refreshCanUnpin()
{
    // Stays false while there is no store or the channel is unknown to it.
    bool can = false;
    if (state()) {
        if (const ChannelPtr channel = state()->channelById(m_channelId))
            can = state()->canPin(*channel);
    }
    if (can == m_canUnpin)
        return;
    m_canUnpin = can;
    emit canUnpinChanged();
}

bool PinsModel::note(const StoreChanges &changes)
{
    const ChannelPtr channel = state() ? state()->channelById(m_channelId) : nullptr;
    // With an unknown channel this is 0, and reports about servers are then left out below.
    const qint64 guildId = channel ? channel->guildId : 0;
    // Permissions come with the server; names and colours with its members and roles.
    if (changes.all || changes.conversationList || changes.guildList ||
        changes.channels.contains(m_channelId) ||
        (guildId != 0 && (changes.guilds.contains(guildId) || changes.members.contains(guildId) ||
                          changes.channelLists.contains(guildId)))) {
        m_rebuild = true;
        return true;
    }
    return false;
}

// Empty for the same reason as in the search: note() accepts changes only as full rebuilds.
void PinsModel::update(const IdSet &) {}

void PinsModel::rebuild()
{
    // The reports that lead here can also change permissions, so the right to unpin is worked out
    // again with the rows.
    refreshCanUnpin();
    QList<ResultRow> rows;
    const ChannelPtr channel = state() ? state()->channelById(m_channelId) : nullptr;
    // A conversation has no server, so its cards get no name colours and a guildId of 0.
    const GuildPtr guild =
        channel && !channel->isDM() ? state()->guildById(channel->guildId) : nullptr;
    // The channel label is left empty, as all the cards come from the one open channel.
    for (const Message &message : std::as_const(m_messages))
        rows.append({message.id, message.channelId, resultCardMap(message, guild.get()), {}});
    setRows(std::move(rows));
}

} // namespace orvell
