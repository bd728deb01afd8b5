/*
 * Turns a channel's ascending message history into a flat list of day, divider and message rows
 * and answers a view's questions about them. The rows are kept oldest first while the view counts
 * from the newest, so indexes are mirrored on the way out. Slots for the history's reports rebuild
 * the rows of the messages concerned and hand them to patch(), which edits the kept list. Changes
 * that a row doesn't record gather by id until flush(). Rows hold no message content: data() looks
 * the message up by id on each read and leaves store-dependent values to tileData().
 */
#include "message_list_model.h"

#include "attachment_views.h"
#include "forwarded_view.h"
#include "message_tile_rules.h"
#include "poll_rules.h"
#include "reaction_list_model.h"
#include "state/app_state.h"

#include <QColor>
#include <QDateTime>
#include <algorithm>

namespace orvell {

namespace {

using Row = MessageListModel::Row;
using RowKind = MessageListModel::RowKind;

// Decides whether a rebuilt row may take over a kept one in patch(). A day row is matched by its
// midnight and not by its anchor, so it survives when older messages of the same day arrive and
// its anchor moves to an earlier id.
bool sameKey(const Row &a, const Row &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case RowKind::day:
        return a.dayMs == b.dayMs;
    case RowKind::divider:
        return true;
    case RowKind::message:
        return a.anchor == b.anchor;
    }
    return false;
}

// Rows are ordered by their anchor, and for one anchor: day, divider, message.
bool before(const Row &row, std::pair<qint64, RowKind> key)
{
    // The kind comparison relies on the order in which RowKind declares its values; reordering the
    // enum would break the binary searches.
    return row.anchor != key.first ? row.anchor < key.first : row.kind < key.second;
}

} // namespace

QString MessageListModel::Row::key() const
{
    switch (kind) {
    case RowKind::day:
        return QStringLiteral("day-%1").arg(dayMs);
    case RowKind::divider:
        return QStringLiteral("new");
    case RowKind::message:
        return QStringLiteral("m%1").arg(anchor);
    }
    return {};
}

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
        connect(m_history.get(), &ChannelMessages::openingChanged, this,
                &MessageListModel::onOpeningChanged);
    }
    onReset();
}

// Announces nothing itself, so call it before setHistory(): the reset there makes the view read
// the derived values with the right store and channel.
void MessageListModel::setStore(AppState *state, qint64 channelId)
{
    m_state = state;
    m_channelId = channelId;
}

void MessageListModel::setTimeZone(const QTimeZone &zone)
{
    if (zone == m_zone)
        return;
    m_zone = zone;
    onReset();
}

// Looks back at messages[index - 1], so a message's rows depend on its predecessor as well as on
// itself; that is why the slots also rebuild the message after a change. The rows are appended in
// the order that before() expects, all anchored to this message.
void MessageListModel::appendRowsOf(QList<Row> &out, const QList<Message> &messages,
                                    qsizetype index, std::optional<qint64> newAfterId,
                                    const QTimeZone &zone)
{
    const Message &message = messages.at(index);
    const Message *previous = index > 0 ? &messages.at(index - 1) : nullptr;
    const QDate day = message.createdAt.toTimeZone(zone).date();
    if (!previous || previous->createdAt.toTimeZone(zone).date() != day) {
        out.append({RowKind::day, message.id, QDateTime(day, QTime(0, 0), zone).toMSecsSinceEpoch(),
                    false});
        // A message that opens a day is never grouped, even when it comes a minute after one sent
        // before midnight.
        previous = nullptr;
    }
    // Before the first message newer than the mark.
    const bool divider = newAfterId && message.id > *newAfterId &&
                         (index == 0 || messages.at(index - 1).id <= *newAfterId);
    // With the mark at 10 and ids 8, 10, 12, 15, only 12 passes: it is above the mark and its
    // neighbour 10 is not. The neighbour is read from the list again because previous is cleared
    // at a day change.
    if (divider)
        out.append({RowKind::divider, message.id, 0, false});
    // The gap is compared strictly, in milliseconds: 419999 still groups, 420000 does not. A reply
    // or a message right below the divider also starts a new group.
    const bool grouped = previous && !divider && !message.replyTo &&
                         previous->author.id == message.author.id &&
                         previous->createdAt.msecsTo(message.createdAt) < kGroupSeconds * 1000;
    out.append({RowKind::message, message.id, 0, grouped});
}

QList<Row> MessageListModel::buildRows(const QList<Message> &messages,
                                       std::optional<qint64> newAfterId, const QTimeZone &zone)
{
    QList<Row> rows;
    rows.reserve(messages.size() + messages.size() / 8 + 2);
    for (qsizetype i = 0; i < messages.size(); ++i)
        appendRowsOf(rows, messages, i, newAfterId, zone);
    return rows;
}

QList<Row> MessageListModel::rowsOfRange(qsizetype first, qsizetype last) const
{
    QList<Row> rows;
    for (qsizetype i = first; i <= last; ++i)
        appendRowsOf(rows, m_history->messages(), i, m_newAfterId, m_zone);
    return rows;
}

// Searches from (first, day) to (last, message), which takes in the day row and divider of both
// ends. With rows day 5, message 5, divider 7, message 7, a call for 7 and 7 finds from = 2, and
// to = 3 becomes the exclusive end 4.
std::pair<qsizetype, qsizetype> MessageListModel::rowsOfAnchors(qint64 first, qint64 last) const
{
    const auto from =
        std::lower_bound(m_rows.cbegin(), m_rows.cend(), std::pair{first, RowKind::day}, before);
    const auto to =
        std::lower_bound(from, m_rows.cend(), std::pair{last, RowKind::message}, before);
    const qsizetype end =
        to != m_rows.cend() && to->anchor == last ? to - m_rows.cbegin() + 1 : to - m_rows.cbegin();
    return {from - m_rows.cbegin(), end};
}

// Keeps the matching rows at the head, then those at the tail, and replaces what lies between. If
// day 5, message 5 becomes day 3, message 3, message 5 on the same date, head and tail are both 1:
// only message 3 is inserted, and the day row is reported as changed for its new anchor.
void MessageListModel::patch(qsizetype from, qsizetype to, const QList<Row> &fresh)
{
    const qsizetype oldLength = to - from;
    const qsizetype newLength = fresh.size();
    qsizetype head = 0;
    while (head < oldLength && head < newLength && sameKey(m_rows.at(from + head), fresh.at(head)))
        ++head;
    qsizetype tail = 0;
    // Limiting the tail to what the head left over keeps a row from being counted at both ends.
    while (tail < oldLength - head && tail < newLength - head &&
           sameKey(m_rows.at(to - 1 - tail), fresh.at(newLength - 1 - tail)))
        ++tail;

    // Kept rows whose values changed, by their index once the middle is replaced.
    QList<qsizetype> changed;
    for (qsizetype i = 0; i < head; ++i) {
        if (m_rows.at(from + i) != fresh.at(i)) {
            m_rows[from + i] = fresh.at(i);
            changed.append(from + i);
        }
    }
    for (qsizetype i = 0; i < tail; ++i) {
        const qsizetype at = to - 1 - i;
        const Row &row = fresh.at(newLength - 1 - i);
        if (m_rows.at(at) != row) {
            m_rows[at] = row;
            // The tail shifts by newLength - oldLength once the middle is replaced, so its index
            // is counted from the new end.
            changed.append(from + newLength - 1 - i);
        }
    }

    const qsizetype gone = oldLength - head - tail;
    if (gone > 0) {
        const int n = count();
        // Kept index k is shown at n - 1 - k, so the range is reversed: with 10 rows, dropping
        // kept 2 to 4 announces shown rows 5 to 7.
        beginRemoveRows({}, n - static_cast<int>(to - tail), n - 1 - static_cast<int>(from + head));
        m_rows.remove(from + head, gone);
        endRemoveRows();
        m_work.removed += gone;
    }
    const qsizetype added = newLength - head - tail;
    if (added > 0) {
        const int n = count();
        // Here n is the count after the removal. Appending at the kept end gives 0, the view's
        // first row; inserting before the oldest kept row gives n.
        const int at = n - static_cast<int>(from + head);
        beginInsertRows({}, at, at + static_cast<int>(added) - 1);
        m_rows.insert(from + head, added, Row{});
        std::copy(fresh.cbegin() + head, fresh.cbegin() + head + added,
                  m_rows.begin() + from + head);
        endInsertRows();
        m_work.inserted += added;
    }
    if (gone > 0 || added > 0)
        emit countChanged();
    // Reported last, when the rows are at their final places, since shownRow() depends on the new
    // count.
    for (qsizetype kept : std::as_const(changed)) {
        const QModelIndex at = index(shownRow(kept));
        emit dataChanged(at, at);
        ++m_work.changed;
    }
}

// Refusing while a page is loading keeps a view that asks repeatedly from starting the pager
// again.
bool MessageListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_pager && m_history && m_history->loaded() &&
           m_history->hasMore() && !m_history->loading();
}

void MessageListModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        m_pager();
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

const Message *MessageListModel::messageOf(const Row &row) const
{
    return m_history ? m_history->byId(row.anchor) : nullptr;
}

// Looks for the message row itself; a day row or divider with the same anchor sorts before it. The
// checks after the search are needed because it returns the place where a missing id would go.
int MessageListModel::rowOfMessage(qint64 messageId) const
{
    const auto at = std::lower_bound(m_rows.cbegin(), m_rows.cend(),
                                     std::pair{messageId, RowKind::message}, before);
    if (at == m_rows.cend() || at->anchor != messageId || at->kind != RowKind::message)
        return -1;
    return shownRow(at - m_rows.cbegin());
}

// Goes from the mark to the first newer id, then to that id's divider. A mark at or above the
// newest id has no newer message and hence no divider.
int MessageListModel::dividerRow() const
{
    if (!m_newAfterId)
        return -1;
    const auto next = std::upper_bound(m_ids.cbegin(), m_ids.cend(), *m_newAfterId);
    if (next == m_ids.cend())
        return -1;
    const auto at = std::lower_bound(m_rows.cbegin(), m_rows.cend(),
                                     std::pair{*next, RowKind::divider}, before);
    if (at == m_rows.cend() || at->kind != RowKind::divider)
        return -1;
    return shownRow(at - m_rows.cbegin());
}

// Answers in stages: first what the row itself holds, whatever its kind, then what needs the
// message, and finally tileData() for values that depend on the store.
QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(count() - 1 - index.row());
    switch (role) {
    case KindRole:
        return row.kind == RowKind::day       ? QStringLiteral("day")
               : row.kind == RowKind::divider ? QStringLiteral("new")
                                              : QStringLiteral("message");
    case KeyRole:
        return row.key();
    case MessageIdRole:
        return row.anchor;
    case GroupedRole:
        return row.grouped;
    case DayRole:
        return row.kind == RowKind::day ? QVariant(QDateTime::fromMSecsSinceEpoch(row.dayMs))
                                        : QVariant();
    default:
        break;
    }
    if (row.kind != RowKind::message)
        return {};
    const Message *message = messageOf(row);
    // The history changes before the rows are patched, so a row may still name a message that is
    // gone.
    if (!message)
        return {};
    switch (role) {
    case AuthorIdRole:
        return message->author.id;
    case AuthorNameRole:
        return message->author.displayName.isEmpty() ? message->author.username
                                                     : message->author.displayName;
    case AuthorColorRole:
        return message->author.avatarColor;
    case AvatarIdRole:
        return message->author.avatarId.value_or(QString());
    case ContentRole:
        return message->content;
    case CreatedAtRole:
        return message->createdAt;
    case EditedAtRole:
        return message->editedAt.value_or(QDateTime());
    case PinnedRole:
        return message->pinnedAt.has_value();
    case RemovingRole:
        return m_history->removing().contains(message->id);
    case FlashRole:
        return m_history->flashUntil().contains(message->id);
    case AttachmentsRole: {
        QVariantList list;
        list.reserve(message->attachments.size());
        for (const Attachment &attachment : message->attachments)
            list << attachmentMap(attachment);
        return list;
    }
    case PollRole:
        return message->poll ? polls::pollMap(*message->poll) : QVariantMap();
    case ForwardedRole:
        return forwardedMap(message->forwarded);
    default:
        return tileData(*message, role);
    }
}

QVariant MessageListModel::tileData(const Message &message, int role) const
{
    if (!m_state)
        return {};
    // Zero stands for no current user; the me != 0 tests below keep it from matching an author or
    // a mention with id 0.
    const qint64 me = m_state->me() ? m_state->me()->id : 0;
    ChannelPtr channel = m_state->channelById(m_channelId);
    if (!channel)
        channel = m_state->dmById(m_channelId);
    // A channel without a guild id leaves guild null and guildId unset; authorColor() then takes
    // the author's own colour.
    const GuildPtr guild =
        channel && channel->guildId ? m_state->guildById(channel->guildId) : GuildPtr();
    const auto guildId = guild ? std::optional<qint64>(guild->id) : std::nullopt;
    const auto nameOf = [this, guildId](qint64 userId) {
        return m_state->memberName(userId, guildId);
    };
    switch (role) {
    case MineRole:
        return me != 0 && message.author.id == me;
    case MentionsMeRole:
        return me != 0 && message.mentions.contains(me);
    case NameColorRole:
        return QColor::fromRgba(tile::authorColor(guild.get(), message.author));
    case ActionsRole: {
        tile::ActionFacts facts;
        facts.mine = me != 0 && message.author.id == me;
        facts.canModerate = channel && m_state->canModerate(*channel);
        facts.canPin = channel && m_state->canPin(*channel);
        facts.textChannel = channel && channel->kind == ChannelKind::text;
        facts.hasThread = m_state->threadOf(message) != nullptr;
        facts.hasContent = !message.content.isEmpty();
        facts.pinned = message.pinnedAt.has_value();
        return tile::actions(facts);
    }
    case ReplyRole: {
        if (!message.replyTo)
            return QVariantMap();
        const ReplyPreview &reply = *message.replyTo;
        const QString name =
            reply.author.displayName.isEmpty() ? reply.author.username : reply.author.displayName;
        return QVariantMap{{QStringLiteral("id"), reply.id},
                           {QStringLiteral("authorName"), name},
                           {QStringLiteral("avatarColor"), reply.author.avatarColor},
                           {QStringLiteral("avatarId"), reply.author.avatarId.value_or(QString())},
                           {QStringLiteral("nameColor"),
                            QColor::fromRgba(tile::authorColor(guild.get(), reply.author))},
                           {QStringLiteral("text"), tile::replyPreview(reply.content, nameOf)}};
    }
    case ReactionsRole: {
        QVariantList list;
        for (const ReactionListModel::Chip &chip : reactionChips(*m_state, message, guildId))
            list << QVariantMap{{QStringLiteral("emoji"), chip.emoji},
                                {QStringLiteral("count"), chip.count},
                                {QStringLiteral("mine"), chip.mine},
                                {QStringLiteral("tooltip"), chip.tooltip}};
        return list;
    }
    case EmbedsRole: {
        QVariantList list;
        for (const Embed &embed : message.embeds) {
            const tile::EmbedLayout layout = tile::embedLayout(embed);
            list << QVariantMap{
                {QStringLiteral("url"), embed.url},
                {QStringLiteral("site"), layout.site},
                {QStringLiteral("title"), layout.title},
                {QStringLiteral("description"), embed.description.value_or(QString())},
                {QStringLiteral("imageId"), embed.image ? embed.image->id : QString()},
                {QStringLiteral("side"), layout.sideImage},
                {QStringLiteral("large"), layout.largeImage},
                {QStringLiteral("aspect"), layout.aspect},
                {QStringLiteral("lines"), layout.descriptionLines}};
        }
        return list;
    }
    case StickerRole:
        if (!message.sticker)
            return QVariantMap();
        return QVariantMap{{QStringLiteral("fileId"), message.sticker->fileId},
                           {QStringLiteral("animated"), message.sticker->animated},
                           {QStringLiteral("name"), message.sticker->name}};
    case HasThreadRole:
        return m_state->threadOf(message) != nullptr;
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {{KindRole, "kind"},
            {KeyRole, "key"},
            {MessageIdRole, "messageId"},
            {GroupedRole, "grouped"},
            {DayRole, "day"},
            {AuthorIdRole, "authorId"},
            {AuthorNameRole, "authorName"},
            {AuthorColorRole, "authorColor"},
            {AvatarIdRole, "avatarId"},
            {ContentRole, "content"},
            {CreatedAtRole, "createdAt"},
            {EditedAtRole, "editedAt"},
            {PinnedRole, "pinned"},
            {RemovingRole, "removing"},
            {FlashRole, "flash"},
            {MineRole, "mine"},
            {MentionsMeRole, "mentionsMe"},
            {NameColorRole, "nameColor"},
            {ActionsRole, "actions"},
            {ReplyRole, "reply"},
            {ReactionsRole, "reactions"},
            {EmbedsRole, "embeds"},
            {StickerRole, "sticker"},
            {HasThreadRole, "hasThread"},
            {AttachmentsRole, "attachments"},
            {PollRole, "poll"},
            {ForwardedRole, "forwarded"}};
}

// The new messages are already in the history but not yet in the rows. Their rows are built
// together with those of the next message and put in place of that message's old rows. At the
// newest end there is no next message, and the empty range makes it a plain append.
void MessageListModel::onInserted(qsizetype first, qsizetype last)
{
    const QList<Message> &messages = m_history->messages();
    m_ids.insert(first, last - first + 1, 0);
    for (qsizetype i = first; i <= last; ++i)
        m_ids[i] = messages.at(i).id;
    // The message after the new ones may lose its day row or its grouping.
    const bool successor = last + 1 < messages.size();
    const auto [from, to] = successor
                                ? rowsOfAnchors(messages.at(last + 1).id, messages.at(last + 1).id)
                                : std::pair{m_rows.size(), m_rows.size()};
    patch(from, to, rowsOfRange(first, successor ? last + 1 : last));
}

// The messages have already left the history, so the ids come from m_ids, and the next message now
// sits at index first. With ids 3, 5, 7 and index 1 removed, the rows of 5 to 7 are replaced by
// those rebuilt for 7.
void MessageListModel::onRemoved(qsizetype first, qsizetype last)
{
    const bool successor = last + 1 < m_ids.size();
    const auto [from, to] = rowsOfAnchors(m_ids.at(first), m_ids.at(successor ? last + 1 : last));
    for (qsizetype i = first; i <= last; ++i)
        m_pending.remove(m_ids.at(i));
    m_ids.remove(first, last - first + 1);
    patch(from, to, successor ? rowsOfRange(first, first) : QList<Row>());
}

// The message after the range is rebuilt too, as its day row and grouping depend on the last
// updated one.
void MessageListModel::onUpdated(qsizetype first, qsizetype last)
{
    const qsizetype end = std::min(last + 1, m_history->size() - 1);
    const auto [from, to] = rowsOfAnchors(m_ids.at(first), m_ids.at(end));
    patch(from, to, rowsOfRange(first, end));
    // Content, pins and the like are not part of a Row, so patch() may find no difference; each
    // updated message is therefore queued for a data change as well.
    const QList<Message> &messages = m_history->messages();
    for (qsizetype i = first; i <= last; ++i)
        later(messages.at(i).id);
}

void MessageListModel::onOpeningChanged()
{
    const std::optional<qint64> mark = m_history->newAfterId();
    if (mark == m_newAfterId)
        return;
    // The messages the divider stood before and stands before now, each with its grouping.
    const auto firstNewer = [this](std::optional<qint64> id) -> qsizetype {
        if (!id)
            return -1;
        const auto at = std::upper_bound(m_ids.cbegin(), m_ids.cend(), *id);
        return at == m_ids.cend() ? -1 : at - m_ids.cbegin();
    };
    // With ids 3, 5, 7, 9, a mark going from 3 to 7 gives was = 1 and now = 3, so 9 gets the
    // divider and then 5 loses it.
    const qsizetype was = firstNewer(m_newAfterId);
    const qsizetype now = firstNewer(mark);
    m_newAfterId = mark;
    // The later one first: patching it leaves the earlier one's rows where they were.
    for (qsizetype i : {std::max(was, now), was == now ? qsizetype(-1) : std::min(was, now)}) {
        // Here -1 means nothing to patch: no message is newer than that mark, or both marks fall
        // before the same message.
        if (i < 0)
            continue;
        const auto [from, to] = rowsOfAnchors(m_ids.at(i), m_ids.at(i));
        patch(from, to, rowsOfRange(i, i));
    }
}

// Takes an id and not a row, as rows may shift before the flush; the set makes repeated changes to
// one message count once.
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
        if (const int row = rowOfMessage(id); row >= 0)
            rows.append(row);
    }
    // Cleared before the signals go out, so an id queued by a slot they reach waits for the next
    // flush and is not lost.
    m_pending.clear();
    std::sort(rows.begin(), rows.end());
    // Joins neighbouring rows: 2, 3, 4, 8 leave as 2 to 4 and 8, and add 4 to the changed count.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype end = i;
        while (end + 1 < rows.size() && rows.at(end + 1) == rows.at(end) + 1)
            ++end;
        emit dataChanged(index(rows.at(i)), index(rows.at(end)));
        m_work.changed += end - i + 1;
        i = end + 1;
    }
}

// Rebuilds everything; with no history the model ends up empty. The pending ids can go because a
// model reset makes the view read its rows again.
void MessageListModel::onReset()
{
    beginResetModel();
    m_rows.clear();
    m_ids.clear();
    m_pending.clear();
    m_newAfterId = m_history ? m_history->newAfterId() : std::nullopt;
    if (m_history) {
        m_ids.reserve(m_history->size());
        for (const Message &message : m_history->messages())
            m_ids.append(message.id);
        m_rows = buildRows(m_history->messages(), m_newAfterId, m_zone);
    }
    endResetModel();
    ++m_work.resets;
    emit countChanged();
}

} // namespace orvell
