#include "reaction_list_model.h"

namespace orvell {

void ReactionListModel::setReactions(const QVariantList &reactions)
{
    if (reactions == m_given)
        return;
    m_given = reactions;
    QList<Chip> wanted;
    for (const QVariant &value : reactions) {
        const QVariantMap map = value.toMap();
        wanted.append({map.value(QStringLiteral("emoji")).toString(),
                       map.value(QStringLiteral("count")).toInt(),
                       map.value(QStringLiteral("mine")).toBool(),
                       map.value(QStringLiteral("tooltip")).toString()});
    }
    // Chips that went, then each wanted chip in place: kept ones change in place, moved ones
    // move, new ones come in.
    for (qsizetype i = m_chips.size() - 1; i >= 0; --i) {
        const bool kept = std::any_of(wanted.cbegin(), wanted.cend(),
                                      [&](const Chip &c) { return c.emoji == m_chips[i].emoji; });
        if (!kept) {
            beginRemoveRows({}, int(i), int(i));
            m_chips.removeAt(i);
            endRemoveRows();
        }
    }
    for (qsizetype at = 0; at < wanted.size(); ++at) {
        const Chip &chip = wanted[at];
        qsizetype from = at;
        while (from < m_chips.size() && m_chips[from].emoji != chip.emoji)
            ++from;
        if (from == m_chips.size()) {
            beginInsertRows({}, int(at), int(at));
            m_chips.insert(at, chip);
            endInsertRows();
            continue;
        }
        if (from != at) {
            beginMoveRows({}, int(from), int(from), {}, int(at));
            m_chips.move(from, at);
            endMoveRows();
        }
        if (m_chips[at] != chip) {
            m_chips[at] = chip;
            emit dataChanged(index(int(at)), index(int(at)));
        }
    }
    emit reactionsChanged();
}

int ReactionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_chips.size());
}

QVariant ReactionListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Chip &chip = m_chips.at(index.row());
    switch (role) {
    case EmojiRole:
        return chip.emoji;
    case CountRole:
        return chip.count;
    case MineRole:
        return chip.mine;
    case TooltipRole:
        return chip.tooltip;
    default:
        return {};
    }
}

QHash<int, QByteArray> ReactionListModel::roleNames() const
{
    return {
        {EmojiRole, "emoji"}, {CountRole, "count"}, {MineRole, "mine"}, {TooltipRole, "tooltip"}};
}

} // namespace orvell
