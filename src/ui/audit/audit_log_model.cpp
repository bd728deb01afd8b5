/*
 * Keeps a server's audit log entries and turns them into display rows. A change of state, server
 * or filter ends in restart(), which drops the load under way and calls load(); load() starts the
 * coroutine run(), whose answer is appended to the entries and shown by showEntries(). The
 * generation number ties each answer to the load that asked for it, so a late one is discarded.
 * Property signals are emitted after the fields they report have changed.
 */
#include "audit_log_model.h"

#include "api/api_exception.h"
#include "audit_rules.h"
#include "detach.h"
#include "state/guild_actions.h"

#include <QPointer>
#include <QVariantMap>
#include <algorithm>
#include <exception>

namespace orvell {

namespace {

QVariant actorOf(const AuditRow &row)
{
    // What Avatar reads; null without an actor, so no picture is drawn.
    if (!row.hasActor)
        return {};
    return QVariantMap{{QStringLiteral("displayName"), row.actorName},
                       {QStringLiteral("avatarColor"), row.actorColor},
                       {QStringLiteral("avatarId"), row.actorAvatarId}};
}

} // namespace

std::span<const RowRole<AuditRow>> AuditRow::roles()
{
    // Static, because the returned span only points at the table and has to outlive the call. The
    // "actor" role is built by actorOf() from three fields instead of being read from one.
    static constexpr RowRole<AuditRow> table[]{
        {"entryId", rowField<&AuditRow::key>},         {"icon", rowField<&AuditRow::icon>},
        {"actorName", rowField<&AuditRow::actorName>}, {"actor", actorOf},
        {"hasActor", rowField<&AuditRow::hasActor>},   {"sentence", rowField<&AuditRow::sentence>},
        {"extra", rowField<&AuditRow::extra>},         {"stamp", rowField<&AuditRow::stamp>}};
    return table;
}

AuditLogModel::AuditLogModel(QObject *parent)
    : HandedListModel(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{}

void AuditLogModel::setAppState(AppState *state)
{
    if (state == this->state())
        return;
    setState(state);
    emit appStateChanged();
    restart();
}

void AuditLogModel::setGuildId(qint64 guildId)
{
    if (guildId == m_guildId)
        return;
    m_guildId = guildId;
    emit guildIdChanged();
    restart();
}

void AuditLogModel::setFilterIndex(int index)
{
    // Out-of-range positions are pulled to the nearest filter, which keeps the unchecked at() in
    // filter() valid: with 11 filters, -1 becomes 0 and 50 becomes 10.
    index = std::clamp(index, 0, static_cast<int>(audit::filters().size()) - 1);
    if (index == m_filterIndex)
        return;
    m_filterIndex = index;
    emit filterIndexChanged();
    restart();
}

QString AuditLogModel::filter() const
{
    return audit::filters().at(m_filterIndex).prefix;
}

QString AuditLogModel::footer() const
{
    return audit::footer(count() > 0, m_loading, m_hasMore, m_error.has_value());
}

QString AuditLogModel::emptyState() const
{
    return audit::emptyState(count() > 0, m_loading, m_error.has_value());
}

void AuditLogModel::restart()
{
    // Whatever is under way answers for a page that is gone.
    ++m_generation;
    // Without this, load() would return at its own guard and the new first page would not be
    // requested.
    m_loading = false;
    if (m_guildId != 0 && (m_fetch || state())) {
        load(true);
        return;
    }
    // With no server or nothing to ask, load() would do nothing, so the old server's rows are
    // removed here and the fields go back to their initial values.
    m_entries.clear();
    m_hasMore = true;
    m_error.reset();
    showEntries();
    emit stateChanged();
}

void AuditLogModel::load(bool reset)
{
    // One load at a time: a second request for the same page would append its entries twice.
    if (m_loading || m_guildId == 0 || !(m_fetch || state()))
        return;
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    if (reset) {
        m_entries.clear();
        m_hasMore = true;
        showEntries();
    }
    emit stateChanged();
    // The oldest entry held marks where the next page begins. It has to be read after the reset
    // above: with entries 90, 80, 70 the next page is asked for before 70, while a cleared list
    // gives none and so the first page.
    const std::optional<qint64> before =
        m_entries.isEmpty() ? std::nullopt : std::optional<qint64>(m_entries.constLast().id);
    detach(run(generation, m_guildId, filter(), before), "audit log");
}

QCoro::Task<void> AuditLogModel::run(quint64 generation, qint64 guildId, QString prefix,
                                     std::optional<qint64> before)
{
    // After the await, members are reached only through this pointer, which turns null if the
    // model is destroyed in the meantime.
    QPointer<AuditLogModel> self(this);
    QList<AuditEntry> page;
    std::optional<QString> failure;
    // Copies: the model may go while the answer is awaited, and its members with it.
    const Fetch fetch = m_fetch;
    QPointer<AppState> store(state());
    try {
        if (fetch)
            page = co_await fetch(guildId, prefix, before);
        else if (store)
            page = co_await store->guildActions().auditLog(guildId, prefix, before);
        else
            failure = QStringLiteral("Нет соединения с сервером");
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // A stale answer (another filter or server, a fresh start, the page gone) changes nothing.
    if (!self || self->m_generation != generation)
        co_return;
    if (failure) {
        // Entries and m_hasMore stay as they were, so a retry asks for the same page again.
        self->m_error = failure;
    } else {
        self->m_entries.append(page);
        self->m_hasMore = audit::mayHaveMore(page.size());
        self->showEntries();
    }
    // Announced last because footer() and emptyState() depend on the row count, the loading flag
    // and the error together.
    self->m_loading = false;
    emit self->stateChanged();
}

void AuditLogModel::showEntries()
{
    // One reading of the clock serves the whole list. Each call rebuilds every row, so earlier
    // pages get fresh stamps too.
    const QDateTime now = m_clock();
    QList<AuditRow> rows;
    rows.reserve(m_entries.size());
    for (const AuditEntry &entry : std::as_const(m_entries)) {
        const audit::AuditLine line = audit::describeAudit(entry);
        AuditRow row;
        row.key = entry.id;
        row.icon = line.icon;
        row.actorName = audit::actorName(entry);
        row.hasActor = entry.actor.has_value();
        if (entry.actor) {
            row.actorColor = entry.actor->avatarColor;
            row.actorAvatarId = entry.actor->avatarId.value_or(QString());
        }
        row.sentence = line.sentence;
        row.extra = line.extra.value_or(QString());
        row.stamp = audit::stamp(entry.createdAt, now);
        rows.append(std::move(row));
    }
    setRows(std::move(rows));
}

} // namespace orvell
