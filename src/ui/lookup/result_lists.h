#pragma once

// Messages found by a server search and the pinned messages of a channel: both lists of result
// cards, loaded from the service rather than from the loaded history.

#include "keyed_list_model.h"
#include "lookup_calls.h"
#include "pending_call.h"

#include <QList>
#include <QTimer>
#include <QVariantMap>

namespace orvell {

// What a result card shows of a message: { messageId, channelId, guildId, authorName, author:
// { displayName, avatarColor, avatarId }, hasNameColor, nameColor, date, content (cut),
// attachmentLine }. Names take the colour of the author's roles in `guild` (none: no colour).
QVariantMap resultCardMap(const Message &message, const Guild *guild);

struct ResultRow {
    qint64 key = 0; // message id
    qint64 channelId = 0;
    QVariantMap card;
    QString label; // "" for none
    bool operator==(const ResultRow &) const = default;
    static std::span<const RowRole<ResultRow>> roles();
};

// The matches of a query in a server, page after page. Every new query (or server) starts
// over at offset 0; answers to an earlier query are dropped. Loading stops when all `total`
// are here or when a page comes back empty.
class SearchResultsModel : public KeyedListModel<ResultRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setAppState NOTIFY stateChanged)
    Q_PROPERTY(double guildId READ guildId WRITE setGuildId NOTIFY guildIdChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int total READ total NOTIFY progressChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY progressChanged)
    Q_PROPERTY(QString error READ error NOTIFY progressChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY progressChanged)
    // The panel's header: "Ищем…" while the first page loads, else "Найдено: " + total.
    Q_PROPERTY(QString caption READ caption NOTIFY progressChanged)

public:
    explicit SearchResultsModel(QObject *parent = nullptr);
    void setAppState(AppState *state);
    double guildId() const { return static_cast<double>(m_guildId); }
    void setGuildId(double id);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    int total() const { return m_total; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool hasMore() const;
    QString caption() const;

    // Tests put their own store calls here; set before the first request.
    void setCalls(LookupCalls calls) { m_calls = std::move(calls); }

    // The next page, from the number of results received so far.
    Q_INVOKABLE void loadMore();
    // Opens the result's channel at the message.
    Q_INVOKABLE void open(double messageId);

signals:
    void stateChanged();
    void guildIdChanged();
    void queryChanged();
    void progressChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    bool searchable() const;
    void schedule();
    void restart();
    void fetch();
    QCoro::Task<void> fetchPage(quint64 generation, int offset);

    qint64 m_guildId = 0;
    QString m_query;
    LookupCalls m_calls; // empty: the store's own
    QTimer m_restartTimer;
    quint64 m_generation = 0;
    QList<Message> m_messages;
    int m_received = 0;
    int m_total = 0;
    bool m_exhausted = false;
    bool m_loading = false;
    QString m_error;
};

// A channel's pinned messages in the service's order, loaded once; unpinning removes a card at
// once.
class PinsModel : public KeyedListModel<ResultRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setAppState NOTIFY stateChanged)
    Q_PROPERTY(double channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY progressChanged)
    Q_PROPERTY(QString error READ error NOTIFY progressChanged)
    Q_PROPERTY(bool canUnpin READ canUnpin NOTIFY canUnpinChanged)

public:
    explicit PinsModel(QObject *parent = nullptr);
    void setAppState(AppState *state);
    double channelId() const { return static_cast<double>(m_channelId); }
    void setChannelId(double id);
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    // In conversations, and for moderators of a server channel.
    bool canUnpin() const { return m_canUnpin; }

    void setCalls(LookupCalls calls) { m_calls = std::move(calls); }

    // Unpins; on success the card leaves the list.
    Q_INVOKABLE orvell::PendingCall *unpin(double messageId);
    Q_INVOKABLE void open(double messageId);

signals:
    void stateChanged();
    void channelIdChanged();
    void progressChanged();
    void canUnpinChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    void reload();
    QCoro::Task<void> load(quint64 generation);
    QCoro::Task<void> unpinTask(qint64 messageId);
    void refreshCanUnpin();

    qint64 m_channelId = 0;
    LookupCalls m_calls;
    QTimer m_reloadTimer;
    quint64 m_generation = 0;
    QList<Message> m_messages;
    bool m_loading = false;
    QString m_error;
    bool m_canUnpin = false;
};

} // namespace orvell
