#pragma once

// The forward dialog's state: the targets the message can go to, filtered by the search text
// and with the user's choice, and the sending of the message to each chosen target in turn.

#include "keyed_list_model.h"
#include "lookup_calls.h"

#include <QList>
#include <QPointer>
#include <QVariantList>

namespace orvell {

struct ForwardTargetRow {
    qint64 key = 0; // channel id
    QString title;
    QString subtitle;
    QString icon; // "at", "forum" or "hash"
    bool chosen = false;
    bool operator==(const ForwardTargetRow &) const = default;
    static std::span<const RowRole<ForwardTargetRow>> roles();
};

// The store's forward targets in its order, those matching `query`. The chosen ids are kept in
// the order they were ticked, also while the filter hides them.
class ForwardTargetsModel : public KeyedListModel<ForwardTargetRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QVariantList chosen READ chosen NOTIFY chosenChanged)
    Q_PROPERTY(int chosenCount READ chosenCount NOTIFY chosenChanged)

public:
    explicit ForwardTargetsModel(QObject *parent = nullptr);
    void setAppState(AppState *state);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QVariantList chosen() const;
    int chosenCount() const { return static_cast<int>(m_chosen.size()); }
    const QList<qint64> &chosenIds() const { return m_chosen; }

    Q_INVOKABLE void toggle(qint64 channelId);

signals:
    void appStateChanged();
    void queryChanged();
    void chosenChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    ForwardTargetRow rowFor(const Channel &target) const;

    QString m_query;
    QList<qint64> m_chosen;
};

// Sends one message to the chosen targets, one after the other. `sent` reports success with
// the text to show; a failure stays in `error` and the dialog stays open.
class ForwardController : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setState NOTIFY appStateChanged)
    Q_PROPERTY(double messageId READ messageId WRITE setMessageId NOTIFY messageIdChanged)
    Q_PROPERTY(orvell::ForwardTargetsModel *targets READ targets CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY chosenChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)

public:
    explicit ForwardController(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    double messageId() const { return static_cast<double>(m_messageId); }
    void setMessageId(double id);
    ForwardTargetsModel *targets() { return &m_targets; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    QString sendLabel() const;
    bool canSend() const { return !m_busy && m_targets.chosenCount() > 0; }

    // Tests put their own store calls here.
    void setCalls(LookupCalls calls) { m_calls = std::move(calls); }

    // Ignored while nothing is chosen or a send runs. The comment is trimmed; a blank one is
    // not sent.
    Q_INVOKABLE void send(const QString &comment);

signals:
    void appStateChanged();
    void messageIdChanged();
    void busyChanged();
    void errorChanged();
    void chosenChanged();
    void canSendChanged();
    void sent(const QString &text);

private:
    QCoro::Task<void> run(QList<qint64> targets, QString comment);
    void setBusy(bool busy);
    void setError(const QString &error);

    QPointer<AppState> m_state;
    qint64 m_messageId = 0;
    ForwardTargetsModel m_targets;
    LookupCalls m_calls; // empty: the store's own
    bool m_busy = false;
    QString m_error;
};

} // namespace orvell
