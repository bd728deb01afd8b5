#pragma once

// A list model over plain value rows that turns one list of rows into the next with row
// signals (removals, insertions, moves, data changes), so views keep their delegates, scroll
// position and state; and the store link that lets each list wait for the end of the loop
// turn and skip changes that are not its own.

#include "state/app_state.h"
#include "state/store_changes.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <span>
#include <vector>

namespace orvell {

// What a list does not know about its rows: the count, the store and the coalescing.
class KeyedListBase : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit KeyedListBase(QObject *parent = nullptr);

    int count() const { return rowCount({}); }

    AppState *state() const { return m_state; }
    // Builds the rows at once from the new store (or none without one).
    void setState(AppState *state);

    // How often the rows were rebuilt from the store, not patched row by row.
    int rebuilds() const { return m_rebuilds; }
    // Applies what is pending now instead of at the end of the loop turn.
    void flush();

signals:
    void countChanged();

protected:
    // Keeps the parts of a report this list cares about, in m_rebuild and m_updates; true when
    // any was kept.
    virtual bool note(const StoreChanges &changes) = 0;
    // Patches the rows of these keys; called when no rebuild is due.
    virtual void update(const IdSet &keys) = 0;
    // Rebuilds every row from the store.
    virtual void rebuild() = 0;
    // Whether what was kept calls for a rebuild after all; asked once per update.
    virtual bool rebuildDue() { return false; }

    void countedRebuild()
    {
        ++m_rebuilds;
        rebuild();
    }

    // What note() kept: a whole rebuild, or the rows of these keys.
    bool m_rebuild = false;
    IdSet m_updates;

private:
    void received(const StoreChanges &changes);
    // Applies what note() kept and forgets it.
    void apply();

    QPointer<AppState> m_state;
    QMetaObject::Connection m_connection;
    // Due at the end of the loop turn. Not a posted call: every post wakes the event
    // dispatcher, a system call with the GUI's dispatcher, once per report; a timer started on
    // its own thread is only noted down.
    QTimer m_flushTimer{this};
    int m_rebuilds = 0;
};

// One role of a row type: the name QML reads and how the row gives its value.
template <typename Row>
struct RowRole {
    const char *name;
    QVariant (*read)(const Row &);
};

// A role that shows one field of the row as it is.
template <auto Field>
QVariant rowField(const auto &row)
{
    return QVariant::fromValue(row.*Field);
}

// A list of one server's things (its roles, members, emoji...): the store and the server come
// from QML, and by default any change to that server's record rebuilds the rows.
class GuildListBase : public KeyedListBase {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    // 0: no server.
    Q_PROPERTY(qint64 guildId READ guildId WRITE setGuildId NOTIFY guildIdChanged)

public:
    using KeyedListBase::KeyedListBase;

    void setAppState(AppState *state);
    qint64 guildId() const { return m_guildId; }
    void setGuildId(qint64 guildId);
    // The server's record; null while unknown.
    GuildPtr guild() const;

signals:
    void appStateChanged();
    void guildIdChanged();

protected:
    // A new session, the server list or this server's own record; `members` also counts its
    // member list.
    bool guildChanged(const StoreChanges &changes, bool members = false) const;
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &) override { rebuild(); }

private:
    qint64 m_guildId = 0;
};

// `Row` is a value with a `qint64 key` and operator==; keys are unique within a list. Its
// static roles() lists the roles, numbered from Qt::UserRole + 1 in that order. `Base` is
// KeyedListBase or a class derived from it.
template <typename Row, typename Base = KeyedListBase>
class KeyedListModel : public Base {
protected:
    // Members of the (dependent) base that the template body names.
    using Base::beginInsertRows;
    using Base::beginMoveRows;
    using Base::beginRemoveRows;
    using Base::countChanged;
    using Base::dataChanged;
    using Base::endInsertRows;
    using Base::endMoveRows;
    using Base::endRemoveRows;
    using Base::m_updates;

public:
    using Base::Base;
    using Base::index;

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        int role = Qt::UserRole + 1;
        for (const RowRole<Row> &entry : Row::roles())
            names.insert(role++, entry.name);
        return names;
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        using Check = QAbstractItemModel::CheckIndexOption;
        if (!this->checkIndex(index, Check::IndexIsValid | Check::ParentIsInvalid))
            return {};
        const std::span<const RowRole<Row>> roles = Row::roles();
        const auto at = static_cast<size_t>(role - (Qt::UserRole + 1));
        if (role <= Qt::UserRole || at >= roles.size())
            return {};
        return roles[at].read(m_rows.at(index.row()));
    }

    const QList<Row> &rows() const { return m_rows; }

    // The row of `key`, or -1.
    int rowOf(qint64 key) const
    {
        if (m_indexStale) {
            m_index.clear();
            m_index.reserve(m_rows.size());
            for (int i = 0; i < m_rows.size(); ++i)
                m_index.insert(m_rows.at(i).key, i);
            m_indexStale = false;
        }
        return m_index.value(key, -1);
    }
    bool contains(qint64 key) const { return rowOf(key) >= 0; }

    // Keeps the ids that are rows here for an update: a change to anyone else costs nothing.
    bool keepShown(const IdSet &ids)
    {
        bool kept = false;
        for (const qint64 id : ids) {
            if (contains(id)) {
                m_updates.insert(id);
                kept = true;
            }
        }
        return kept;
    }

    // Replaces the row with `row`'s key; false when there is none.
    bool updateRow(const Row &row)
    {
        const int at = rowOf(row.key);
        if (at < 0)
            return false;
        if (!(m_rows.at(at) == row)) {
            m_rows[at] = row;
            emit dataChanged(index(at), index(at));
        }
        return true;
    }

    void setRows(QList<Row> next)
    {
        const int before = static_cast<int>(m_rows.size());
        QHash<qint64, int> target;
        target.reserve(next.size());
        // A key seen twice keeps its first row: the diff needs each key once.
        for (int i = 0; i < next.size();) {
            if (target.contains(next.at(i).key)) {
                next.remove(i);
                continue;
            }
            target.insert(next.at(i).key, i);
            ++i;
        }

        removeMissing(target);
        placeInOrder(next, target);

        // Same keys in the same order now; what remains is values.
        for (int i = 0; i < next.size();) {
            if (m_rows.at(i) == next.at(i)) {
                ++i;
                continue;
            }
            const int first = i;
            while (i < next.size() && !(m_rows.at(i) == next.at(i))) {
                m_rows[i] = next.at(i);
                ++i;
            }
            emit dataChanged(index(first), index(i - 1));
        }
        if (before != m_rows.size())
            emit countChanged();
    }

private:
    void removeMissing(const QHash<qint64, int> &target)
    {
        for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0;) {
            if (target.contains(m_rows.at(i).key)) {
                --i;
                continue;
            }
            const int last = i;
            while (i >= 0 && !target.contains(m_rows.at(i).key))
                --i;
            beginRemoveRows({}, i + 1, last);
            m_rows.remove(i + 1, last - i);
            m_indexStale = true;
            endRemoveRows();
        }
    }

    // The rows that keep their relative order (a longest increasing run of target positions)
    // stay; every other old row moves once and every new row is inserted once.
    static QSet<qint64> stayingKeys(const QList<Row> &rows, const QHash<qint64, int> &target)
    {
        const int n = static_cast<int>(rows.size());
        std::vector<int> tails; // row of the smallest tail of each run length
        std::vector<int> parent(static_cast<size_t>(n), -1);
        for (int i = 0; i < n; ++i) {
            const int position = target.value(rows.at(i).key);
            const auto at =
                std::lower_bound(tails.begin(), tails.end(), position, [&](int row, int value) {
                    return target.value(rows.at(row).key) < value;
                });
            if (at != tails.begin())
                parent[static_cast<size_t>(i)] = *(at - 1);
            if (at == tails.end())
                tails.push_back(i);
            else
                *at = i;
        }
        QSet<qint64> staying;
        for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = parent[static_cast<size_t>(i)])
            staying.insert(rows.at(i).key);
        return staying;
    }

    void placeInOrder(const QList<Row> &next, const QHash<qint64, int> &target)
    {
        const QSet<qint64> staying = stayingKeys(m_rows, target);
        QSet<qint64> present;
        present.reserve(m_rows.size());
        for (const Row &row : std::as_const(m_rows))
            present.insert(row.key);

        // `cursor` is the row of the last of next's rows placed; every staying row not yet
        // reached lies after it.
        int cursor = -1;
        for (int i = 0; i < next.size();) {
            const qint64 key = next.at(i).key;
            if (!present.contains(key)) {
                int last = i;
                while (last + 1 < next.size() && !present.contains(next.at(last + 1).key))
                    ++last;
                beginInsertRows({}, cursor + 1, cursor + 1 + (last - i));
                for (int k = i; k <= last; ++k)
                    m_rows.insert(cursor + 1 + (k - i), next.at(k));
                m_indexStale = true;
                endInsertRows();
                cursor += last - i + 1;
                i = last + 1;
                continue;
            }
            if (staying.contains(key)) {
                // Only rows still to move lie between the cursor and a staying row.
                do
                    ++cursor;
                while (m_rows.at(cursor).key != key);
            } else {
                int from = 0;
                while (m_rows.at(from).key != key)
                    ++from;
                const int to = from > cursor ? cursor + 1 : cursor;
                if (from != to) {
                    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
                    m_rows.move(from, to);
                    m_indexStale = true;
                    endMoveRows();
                }
                cursor = to;
            }
            ++i;
        }
    }

    QList<Row> m_rows;
    mutable QHash<qint64, int> m_index;
    mutable bool m_indexStale = true;
};

// A list whose owner hands its rows over whole with setRows(); the store does not drive it, but
// each new list still reaches views as row differences.
template <typename Row>
class HandedListModel : public KeyedListModel<Row> {
public:
    using KeyedListModel<Row>::KeyedListModel;

protected:
    bool note(const StoreChanges &) override { return false; }
    void update(const IdSet &) override {}
    void rebuild() override {}
};

} // namespace orvell
