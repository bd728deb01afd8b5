#pragma once

// The rows of one open history. Insertions and removals follow the history's reports at once,
// each as one row signal over just those rows; changes in place and mark changes wait for the
// end of the loop turn and leave as one data change per run of rows.

#include "state/channel_messages.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QTimer>

namespace orvell {

class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        AuthorIdRole,
        AuthorNameRole,
        ContentRole,
        CreatedAtRole,
        EditedRole,
        PinnedRole,
        RemovingRole,
        FlashRole,
    };

    explicit MessageListModel(QObject *parent = nullptr);

    // Shows this history (or none); the rows are rebuilt once.
    void setHistory(ChannelMessagesPtr history);
    const ChannelMessagesPtr &history() const { return m_history; }

    int count() const { return static_cast<int>(m_ids.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Applies the waiting changes in place now instead of at the end of the loop turn.
    void flush();

    // What the rows cost so far: rows inserted, removed and changed, and whole resets.
    struct Work {
        qint64 inserted = 0;
        qint64 removed = 0;
        qint64 changed = 0;
        qint64 resets = 0;
        qint64 total() const { return inserted + removed + changed + resets; }
    };
    const Work &work() const { return m_work; }

signals:
    void countChanged();

private:
    void onInserted(qsizetype first, qsizetype last);
    void onRemoved(qsizetype first, qsizetype last);
    void onUpdated(qsizetype first, qsizetype last);
    void onReset();
    void later(qint64 id);
    const Message *messageAt(int row) const;
    int rowOf(qint64 id) const;

    ChannelMessagesPtr m_history;
    // The ids of the rows as the view knows them, ascending like the history. The history has
    // already changed when it reports, so the rows keep their own ids to announce the change
    // against the rows the view still has.
    QList<qint64> m_ids;
    QSet<qint64> m_pending;
    // Due at the end of the loop turn; a timer rather than a posted call, which would wake the
    // event dispatcher (a system call with the GUI's dispatcher) for every change.
    QTimer m_flushTimer{this};
    Work m_work;
};

} // namespace orvell
