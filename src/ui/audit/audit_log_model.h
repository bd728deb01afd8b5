#pragma once

// A server's audit log as the page shows it: pages of entries newest first under the chosen
// filter, each turned into a row (icon, actor, sentence, extra line, stamp), with the page's
// loading, "more" and error state. A load generation lets only the answer of the latest load
// change anything.

#include "keyed_list_model.h"
#include "records/admin.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace orvell {

struct AuditRow {
    qint64 key = 0; // entry id
    QString icon;
    QString actorName; // "Удалённый пользователь" without an actor
    bool hasActor = false;
    int actorColor = 0;
    QString actorAvatarId;
    QString sentence;
    QString extra; // empty: no extra line
    QString stamp;
    bool operator==(const AuditRow &) const = default;
    static std::span<const RowRole<AuditRow>> roles();
};

class AuditLogModel : public HandedListModel<AuditRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(qint64 guildId READ guildId WRITE setGuildId NOTIFY guildIdChanged)
    // The position in AuditRules.filterLabels.
    Q_PROPERTY(int filterIndex READ filterIndex WRITE setFilterIndex NOTIFY filterIndexChanged)
    Q_PROPERTY(QString filter READ filter NOTIFY filterIndexChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    // Empty when the last load did not fail.
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // "none", "spinner", "more" or "retry": the last row under the entries.
    Q_PROPERTY(QString footer READ footer NOTIFY stateChanged)
    // "none", "spinner", "error" or "empty": what stands instead of an empty list.
    Q_PROPERTY(QString emptyState READ emptyState NOTIFY stateChanged)

public:
    // One page of the log: entries older than `before` (all with none) under an action prefix.
    using Fetch = std::function<QCoro::Task<QList<AuditEntry>>(qint64 guildId, QString action,
                                                               std::optional<qint64> before)>;
    using Clock = std::function<QDateTime()>;

    explicit AuditLogModel(QObject *parent = nullptr);

    void setAppState(AppState *state);
    qint64 guildId() const { return m_guildId; }
    void setGuildId(qint64 guildId);
    int filterIndex() const { return m_filterIndex; }
    // Another filter starts over at once, dropping a load under way.
    void setFilterIndex(int index);
    QString filter() const;
    bool loading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    QString error() const { return m_error.value_or(QString()); }
    QString footer() const;
    QString emptyState() const;

    // Replace the store's call and the current time (tests).
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Loads the next page, or with `reset` the first one again; ignored while a load runs.
    Q_INVOKABLE void load(bool reset);
    Q_INVOKABLE void loadMore() { load(false); }
    // After an error: the next page when there are entries, else starts over.
    Q_INVOKABLE void retry() { load(count() == 0); }

signals:
    void appStateChanged();
    void guildIdChanged();
    void filterIndexChanged();
    void stateChanged();

private:
    // Forgets any load under way and loads the first page, when there is a server to ask.
    void restart();
    QCoro::Task<void> run(quint64 generation, qint64 guildId, QString prefix,
                          std::optional<qint64> before);
    void showEntries();

    qint64 m_guildId = 0;
    int m_filterIndex = 0;
    bool m_loading = false;
    bool m_hasMore = true;
    std::optional<QString> m_error;
    QList<AuditEntry> m_entries;
    // Bumped by every load and every fresh start: an answer to an older one is stale.
    quint64 m_generation = 0;
    Fetch m_fetch;
    Clock m_clock;
};

} // namespace orvell
