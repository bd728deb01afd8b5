#pragma once

// A message's reaction chips: handed the message's reactions whenever its row changes, it
// moves only the chips that differ (by emoji), so a chip keeps its delegate and can play its
// count change.

#include <QAbstractListModel>
#include <QList>
#include <QVariant>

namespace orvell {

class ReactionListModel : public QAbstractListModel {
    Q_OBJECT
    // [{emoji, count, mine, tooltip}], as the rows give them.
    Q_PROPERTY(QVariantList reactions READ reactions WRITE setReactions NOTIFY reactionsChanged)

public:
    enum Role { EmojiRole = Qt::UserRole + 1, CountRole, MineRole, TooltipRole };

    struct Chip {
        QString emoji;
        int count = 0;
        bool mine = false;
        QString tooltip;
        bool operator==(const Chip &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    QVariantList reactions() const { return m_given; }
    void setReactions(const QVariantList &reactions);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void reactionsChanged();

private:
    QVariantList m_given;
    QList<Chip> m_chips;
};

} // namespace orvell
