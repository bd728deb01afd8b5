/*
 * Turns the reactions of one message into list rows and keeps them current. A new pane, a new
 * message id, a channel change in the pane or a report from the channel's history leads to
 * refresh(), which looks the message up again, has reactionChips() build the whole wanted list and
 * passes it to setChips(). Only setChips() edits m_chips, and it wraps each edit in the matching
 * model signals. No message pointer is kept between calls, so a replaced history or a removed
 * message simply ends in an empty list.
 */
#include "reaction_list_model.h"

#include "chat_pane.h"
#include "message_tile_rules.h"
#include "state/app_state.h"

#include <algorithm>

namespace orvell {

QList<ReactionListModel::Chip> reactionChips(const AppState &state, const Message &message,
                                             std::optional<qint64> guildId)
{
    // With no current user this is 0, and the test for it below keeps `mine` false whatever ids
    // the reaction holds.
    const qint64 me = state.me() ? state.me()->id : 0;
    QList<ReactionListModel::Chip> chips;
    chips.reserve(message.reactions.size());
    for (const Reaction &reaction : message.reactions) {
        QStringList names;
        for (const qint64 userId : reaction.userIds.mid(0, tile::kTooltipNames))
            names << state.memberName(userId, guildId);
        // The count covers all reactors while names stop at kTooltipNames: 11 reactors give 8
        // names and a count of 11, from which the tooltip can tell the remaining 3.
        const auto count = static_cast<int>(reaction.userIds.size());
        chips.append({reaction.emoji, count, me != 0 && reaction.userIds.contains(me),
                      tile::reactionTooltip(names, count, reaction.emoji)});
    }
    return chips;
}

ChatPane *ReactionListModel::pane() const
{
    return m_pane;
}

void ReactionListModel::setPane(ChatPane *pane)
{
    if (m_pane == pane)
        return;
    // Without this the old pane's channel changes would still call follow(). A destroyed pane
    // reads as null here and has already lost its connections.
    if (m_pane)
        disconnect(m_pane, nullptr, this, nullptr);
    m_pane = pane;
    if (pane)
        connect(pane, &ChatPane::channelChanged, this, &ReactionListModel::follow);
    follow();
    emit inputsChanged();
}

void ReactionListModel::setMessageId(qint64 id)
{
    if (m_messageId == id)
        return;
    // The links belong to the channel's history and not to one message, so another message in the
    // same channel needs only a fresh lookup.
    m_messageId = id;
    refresh();
    emit inputsChanged();
}

void ReactionListModel::follow()
{
    // Drops the links to the history followed before; otherwise a channel that was left would go
    // on causing refreshes.
    for (const QMetaObject::Connection &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    AppState *state = m_pane ? m_pane->state() : nullptr;
    const ChannelMessagesPtr history =
        state && m_pane->channelId() ? state->historyOf(m_pane->channelId()) : nullptr;
    if (history) {
        // Any report may be this message's: a reaction is an in-place update, and a history
        // replaced or a message gone takes the chips with it.
        const auto again = [this] { refresh(); };
        m_links << connect(history.get(), &ChannelMessages::updated, this, again)
                << connect(history.get(), &ChannelMessages::inserted, this, again)
                << connect(history.get(), &ChannelMessages::removed, this, again)
                << connect(history.get(), &ChannelMessages::wasReset, this, again);
    }
    refresh();
}

void ReactionListModel::refresh()
{
    AppState *state = m_pane ? m_pane->state() : nullptr;
    const ChannelMessagesPtr history =
        state && m_pane->channelId() ? state->historyOf(m_pane->channelId()) : nullptr;
    // An id of 0 means no message is set. It ends like a missing pane, store, channel or message:
    // with no chips.
    const Message *message = history && m_messageId ? history->byId(m_messageId) : nullptr;
    if (!message) {
        setChips({});
        return;
    }
    const qint64 guildId = m_pane->guildId();
    setChips(reactionChips(*state, *message, guildId != 0 ? std::optional(guildId) : std::nullopt));
}

void ReactionListModel::setChips(const QList<Chip> &wanted)
{
    // The comparison covers count, own mark and tooltip too, so a report about another message
    // stops here without a signal.
    if (wanted == m_chips)
        return;
    // Chips that went, then each wanted chip in place: kept ones change in place, moved ones
    // move, new ones come in.
    for (qsizetype i = m_chips.size() - 1; i >= 0; --i) {
        // Rows are checked from last to first, so a removal doesn't shift those still to be
        // checked.
        const bool kept = std::any_of(wanted.cbegin(), wanted.cend(),
                                      [&](const Chip &c) { return c.emoji == m_chips[i].emoji; });
        if (!kept) {
            beginRemoveRows({}, int(i), int(i));
            m_chips.removeAt(i);
            endRemoveRows();
        }
    }
    // Before each step the rows below `at` already match `wanted`. Rows A B C with C A D wanted: B
    // has gone above, C moves from 1 to 0, A is then in place at 1, and D is inserted at 2.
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
            // The search starts at `at`, so a move always goes towards the front. In that
            // direction Qt's destination row is simply the final row.
            beginMoveRows({}, int(from), int(from), {}, int(at));
            m_chips.move(from, at);
            endMoveRows();
        }
        if (m_chips[at] != chip) {
            m_chips[at] = chip;
            emit dataChanged(index(int(at)), index(int(at)));
        }
    }
}

int ReactionListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a chip, and chips have no children.
    return parent.isValid() ? 0 : int(m_chips.size());
}

QVariant ReactionListModel::data(const QModelIndex &index, int role) const
{
    // Also rejects rows out of range and indexes of other models, which keeps at() below within
    // the list.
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
