#pragma once

// The rows of one open history, newest first for a list laid out from the bottom: a day divider
// before the first message of each local day, the new-messages divider before the first new
// message, and one row per message with its grouping. The rows follow the history's reports:
// a change rebuilds only the rows of the changed messages and of the message after them, and
// patches those by their keys, so rows keep their delegates while pages are prepended and
// messages appended. Changes in place and mark changes wait for the end of the loop turn and
// leave as one data change per run of rows.

#include "state/channel_messages.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QTimer>
#include <functional>

namespace orvell {

class AppState;

class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "day", "new" or "message"
        KeyRole,                     // "day-" + ms, "new", "m" + id
        MessageIdRole,               // the message, or the one after the divider
        GroupedRole,
        DayRole, // a day row's date (local midnight)
        AuthorIdRole,
        AuthorNameRole,
        AuthorColorRole,
        AvatarIdRole,
        ContentRole,
        CreatedAtRole,
        EditedAtRole, // invalid when never edited
        PinnedRole,
        RemovingRole,
        FlashRole,
        // What the tile derives with the store (empty without one).
        MineRole,
        MentionsMeRole,
        NameColorRole, // the author's name colour, opaque ARGB
        ActionsRole,   // the action bar's entries, see tile::actions
        ReplyRole,     // {id, authorName, avatarColor, avatarId, nameColor, text}, or empty
        ReactionsRole, // [{emoji, count, mine, tooltip}]
        EmbedsRole,    // [{url, site, title, description, imageId, side, large, aspect, lines}]
        StickerRole,   // {fileId, animated, name}, or empty
        HasThreadRole,
        AttachmentsRole, // [attachmentMap()], in message order
        PollRole,        // pollMap(), or empty
        ForwardedRole,   // forwardedMap(), or empty
    };

    enum class RowKind : quint8 { day, divider, message };
    struct Row {
        RowKind kind = RowKind::message;
        qint64 anchor = 0; // the message id; for a divider the id of the message after it
        qint64 dayMs = 0;  // a day row's local midnight, ms since the epoch
        bool grouped = false;
        bool operator==(const Row &) const = default;
        QString key() const;
    };

    // Messages of one author less than this apart are grouped.
    static constexpr qint64 kGroupSeconds = 420;

    explicit MessageListModel(QObject *parent = nullptr);

    // What asks for the page before the oldest (the store's paging), for views that fetch more
    // at their end.
    void setPager(std::function<void()> pager) { m_pager = std::move(pager); }
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The store and channel the rows' derived values come from.
    void setStore(AppState *state, qint64 channelId);

    // Shows this history (or none); the rows are rebuilt once.
    void setHistory(ChannelMessagesPtr history);
    const ChannelMessagesPtr &history() const { return m_history; }
    // The zone whose midnights divide days (the system's by default).
    void setTimeZone(const QTimeZone &zone);

    // The rows of `messages` (ascending) oldest first.
    static QList<Row> buildRows(const QList<Message> &messages, std::optional<qint64> newAfterId,
                                const QTimeZone &zone);
    // The rows that stand for messages[index]: its day row, the divider, its own row.
    static void appendRowsOf(QList<Row> &out, const QList<Message> &messages, qsizetype index,
                             std::optional<qint64> newAfterId, const QTimeZone &zone);

    int count() const { return static_cast<int>(m_rows.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a message (row 0 is the newest), or -1.
    Q_INVOKABLE int rowOfMessage(qint64 messageId) const;
    // The row of the new-messages divider, or -1.
    Q_INVOKABLE int dividerRow() const;
    // The rows oldest first, as kept.
    const QList<Row> &rows() const { return m_rows; }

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
    void onOpeningChanged();
    void onReset();
    void later(qint64 id);
    // Replaces the kept rows [from, to) with `fresh`, announcing only the rows that differ.
    void patch(qsizetype from, qsizetype to, const QList<Row> &fresh);
    // The kept rows of the messages from `first` to `last` by id, as [from, to).
    std::pair<qsizetype, qsizetype> rowsOfAnchors(qint64 first, qint64 last) const;
    QList<Row> rowsOfRange(qsizetype first, qsizetype last) const;
    int shownRow(qsizetype kept) const { return count() - 1 - static_cast<int>(kept); }
    const Message *messageOf(const Row &row) const;
    QVariant tileData(const Message &message, int role) const;

    ChannelMessagesPtr m_history;
    QPointer<AppState> m_state;
    qint64 m_channelId = 0;
    std::function<void()> m_pager;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    // Oldest first; ordered by (anchor, kind), so a message's rows are found by binary search.
    QList<Row> m_rows;
    // The message ids as the rows know them. The history has already changed when it reports,
    // so removals are matched against these.
    QList<qint64> m_ids;
    std::optional<qint64> m_newAfterId;
    QSet<qint64> m_pending;
    // Due at the end of the loop turn; a timer rather than a posted call, which would wake the
    // event dispatcher (a system call with the GUI's dispatcher) for every change.
    QTimer m_flushTimer{this};
    Work m_work;
};

} // namespace orvell
