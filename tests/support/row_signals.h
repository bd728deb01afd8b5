#pragma once

// What a list model tells its views, as text ("+0-1", "-2-2", "move 2->0", "data 1-1",
// "reset"), so a test can say that a change arrived as row differences and not as a reset; and
// one role's values down the list.

#include <QAbstractItemModel>
#include <QObject>
#include <QStringList>

namespace orvell::test {

struct RowSignals {
    QStringList seen;
    QObject context;

    explicit RowSignals(QAbstractItemModel &model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context,
                         [this](const QModelIndex &, int first, int last) {
                             seen.append(QStringLiteral("+%1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context,
                         [this](const QModelIndex &, int first, int last) {
                             seen.append(QStringLiteral("-%1-%2").arg(first).arg(last));
                         });
        QObject::connect(
            &model, &QAbstractItemModel::rowsMoved, &context,
            [this](const QModelIndex &, int first, int, const QModelIndex &, int destination) {
                seen.append(QStringLiteral("move %1->%2").arg(first).arg(destination));
            });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             seen.append(
                                 QStringLiteral("data %1-%2").arg(from.row()).arg(to.row()));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context,
                         [this] { seen.append(QStringLiteral("reset")); });
    }
};

// The values of one role, row by row, as text.
inline QStringList column(const QAbstractItemModel &model, const QByteArray &role)
{
    QStringList list;
    const int key = model.roleNames().key(role);
    for (int row = 0; row < model.rowCount(); ++row)
        list.append(model.index(row, 0).data(key).toString());
    return list;
}

} // namespace orvell::test
