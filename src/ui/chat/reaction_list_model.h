#pragma once

// A message's reaction chips. It follows its message in the pane's history and moves only the
// chips that differ (by emoji), so a chip keeps its delegate and can play its count change.

#include "records/message.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <optional>

namespace orvell {

class AppState;
class ChatPane;

class ReactionListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(orvell::ChatPane *pane READ pane WRITE setPane NOTIFY inputsChanged)
    Q_PROPERTY(double messageId READ messageIdValue WRITE setMessageIdValue NOTIFY inputsChanged)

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

    ChatPane *pane() const;
    void setPane(ChatPane *pane);
    void setMessageId(qint64 id);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void inputsChanged();

private:
    double messageIdValue() const { return static_cast<double>(m_messageId); }
    void setMessageIdValue(double id) { setMessageId(static_cast<qint64>(id)); }
    // Follows the pane's current history and reads the message again.
    void follow();
    void refresh();
    void setChips(const QList<Chip> &wanted);

    QPointer<ChatPane> m_pane;
    qint64 m_messageId = 0;
    QList<QMetaObject::Connection> m_links;
    QList<Chip> m_chips;
};

// The chips of a message: reactors named for the server (the first few in the tooltip), and
// whether the user is among them.
QList<ReactionListModel::Chip> reactionChips(const AppState &state, const Message &message,
                                             std::optional<qint64> guildId);

} // namespace orvell
