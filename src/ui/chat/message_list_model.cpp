#include "message_list_model.h"

#include <QDateTime>
#include <algorithm>

namespace orvell {

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &MessageListModel::flush);
}

void MessageListModel::setHistory(ChannelMessagesPtr history)
{
    if (m_history == history)
        return;
    if (m_history)
        m_history->disconnect(this);
    m_history = std::move(history);
    if (m_history) {
        connect(m_history.get(), &ChannelMessages::inserted, this, &MessageListModel::onInserted);
        connect(m_history.get(), &ChannelMessages::removed, this, &MessageListModel::onRemoved);
        connect(m_history.get(), &ChannelMessages::updated, this, &MessageListModel::onUpdated);
        connect(m_history.get(), &ChannelMessages::wasReset, this, &MessageListModel::onReset);
        connect(m_history.get(), &ChannelMessages::marksChanged, this, &MessageListModel::later);
    }
    onReset();
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

const Message *MessageListModel::messageAt(int row) const
{
    const qint64 id = m_ids.at(row);
    // Between a report and its row signal the history may be ahead of the rows.
    const QList<Message> &messages = m_history->messages();
    if (row < messages.size() && messages.at(row).id == id)
        return &messages.at(row);
    return m_history->byId(id);
}

int MessageListModel::rowOf(qint64 id) const
{
    const auto at = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id);
    return at != m_ids.cend() && *at == id ? static_cast<int>(at - m_ids.cbegin()) : -1;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Message *message = messageAt(index.row());
    if (!message)
        return {};
    switch (role) {
    case MessageIdRole:
        return message->id;
    case AuthorIdRole:
        return message->author.id;
    case AuthorNameRole:
        return message->author.displayName.isEmpty() ? message->author.username
                                                     : message->author.displayName;
    case ContentRole:
        return message->content;
    case CreatedAtRole:
        return message->createdAt;
    case EditedRole:
        return message->editedAt.has_value();
    case PinnedRole:
        return message->pinnedAt.has_value();
    case RemovingRole:
        return m_history->removing().contains(message->id);
    case FlashRole:
        return m_history->flashUntil().contains(message->id);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {MessageIdRole, "messageId"}, {AuthorIdRole, "authorId"},   {AuthorNameRole, "authorName"},
        {ContentRole, "content"},     {CreatedAtRole, "createdAt"}, {EditedRole, "edited"},
        {PinnedRole, "pinned"},       {RemovingRole, "removing"},   {FlashRole, "flash"}};
}

void MessageListModel::onInserted(qsizetype first, qsizetype last)
{
    const QList<Message> &messages = m_history->messages();
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
    m_ids.insert(first, last - first + 1, 0);
    for (qsizetype row = first; row <= last; ++row)
        m_ids[row] = messages.at(row).id;
    endInsertRows();
    m_work.inserted += last - first + 1;
    emit countChanged();
}

void MessageListModel::onRemoved(qsizetype first, qsizetype last)
{
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
    for (qsizetype row = first; row <= last; ++row)
        m_pending.remove(m_ids.at(row));
    m_ids.remove(first, last - first + 1);
    endRemoveRows();
    m_work.removed += last - first + 1;
    emit countChanged();
}

void MessageListModel::onUpdated(qsizetype first, qsizetype last)
{
    const QList<Message> &messages = m_history->messages();
    for (qsizetype row = first; row <= last; ++row)
        later(messages.at(row).id);
}

void MessageListModel::later(qint64 id)
{
    m_pending.insert(id);
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void MessageListModel::flush()
{
    m_flushTimer.stop();
    if (m_pending.isEmpty())
        return;
    QList<int> rows;
    rows.reserve(m_pending.size());
    for (qint64 id : std::as_const(m_pending)) {
        if (const int row = rowOf(id); row >= 0)
            rows.append(row);
    }
    m_pending.clear();
    std::sort(rows.begin(), rows.end());
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype end = i;
        while (end + 1 < rows.size() && rows.at(end + 1) == rows.at(end) + 1)
            ++end;
        emit dataChanged(index(rows.at(i)), index(rows.at(end)));
        m_work.changed += end - i + 1;
        i = end + 1;
    }
}

void MessageListModel::onReset()
{
    beginResetModel();
    m_ids.clear();
    m_pending.clear();
    if (m_history) {
        m_ids.reserve(m_history->size());
        for (const Message &message : m_history->messages())
            m_ids.append(message.id);
    }
    endResetModel();
    ++m_work.resets;
    emit countChanged();
}

} // namespace orvell
