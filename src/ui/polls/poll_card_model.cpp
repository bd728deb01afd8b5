/*
 * Keeps a poll card in step with the poll it is given and with the store, and sends votes,
 * closings and new polls. The setters and relevant store reports lead to refresh(), which
 * recomputes the option rows and the texts and flags from scratch through the poll rules. The rows
 * go to the list model, the rest into one snapshot that the property getters read. Calls to the
 * store come back as PendingCall objects, including when there is no store or nothing to send.
 */
#include "poll_card_model.h"

namespace orvell {

namespace {

// A task that finishes at once, so vote() can return an ordinary started call when there is
// nothing to send.
QCoro::Task<void> nothing()
{
    co_return;
}

QString noStore()
{
    return QStringLiteral("Нет соединения с сервером");
}

} // namespace

std::span<const RowRole<PollOptionRow>> PollOptionRow::roles()
{
    // Static because the returned span only points at the table and must not outlive it.
    static constexpr RowRole<PollOptionRow> table[]{{"optionId", rowField<&PollOptionRow::key>},
                                                    {"text", rowField<&PollOptionRow::text>},
                                                    {"share", rowField<&PollOptionRow::share>},
                                                    {"percent", rowField<&PollOptionRow::percent>},
                                                    {"votes", rowField<&PollOptionRow::votes>},
                                                    {"mine", rowField<&PollOptionRow::mine>},
                                                    {"winner", rowField<&PollOptionRow::winner>},
                                                    {"voters", rowField<&PollOptionRow::voters>}};
    return table;
}

PollCardModel::PollCardModel(QObject *parent)
    : QObject(parent)
{}

void PollCardModel::setState(AppState *state)
{
    if (m_state == state)
        return;
    // The old store is let go first, otherwise its reports would keep refreshing a card that now
    // shows another store.
    disconnect(m_connection);
    m_state = state;
    if (state) {
        m_connection =
            connect(state, &AppState::recordsChanged, this, [this](const StoreChanges &changes) {
                if (concerns(changes))
                    refresh();
            });
    }
    // Runs for a null store too, which clears voter names and moderator rights. It comes before
    // the signal so that handlers already read the new values.
    refresh();
    emit stateChanged();
}

void PollCardModel::setChannelId(qint64 id)
{
    if (m_channelId == id)
        return;
    m_channelId = id;
    // The channel decides the server used for voter names and whether the user may moderate, so
    // both are worked out again.
    refresh();
    emit idsChanged();
}

void PollCardModel::setMessageId(qint64 id)
{
    if (m_messageId == id)
        return;
    // No refresh here: nothing shown depends on the message id, which only vote() and close()
    // read.
    m_messageId = id;
    emit idsChanged();
}

void PollCardModel::setAuthorId(qint64 id)
{
    if (m_authorId == id)
        return;
    m_authorId = id;
    // The author matters to canClose.
    refresh();
    emit idsChanged();
}

void PollCardModel::setPoll(const QVariantMap &poll)
{
    if (m_pollMap == poll)
        return;
    m_pollMap = poll;
    // The map is kept as given for the property and for the comparison above, while the rest of
    // the class works on the parsed copy.
    m_poll = polls::pollFromMap(poll);
    refresh();
    emit pollChanged();
}

// The rights and the voters' names come from the store; votes come with the poll itself.
bool PollCardModel::concerns(const StoreChanges &changes) const
{
    if (changes.all || changes.session)
        return true;
    // A direct message has no server, so there only changes to the voters themselves count.
    const std::optional<qint64> guild = guildId();
    if (guild && (changes.guilds.contains(*guild) || changes.members.contains(*guild)))
        return true;
    for (const PollOption &option : m_poll.options) {
        for (const qint64 id : option.userIds) {
            if (changes.users.contains(id))
                return true;
        }
    }
    return false;
}

qint64 PollCardModel::me() const
{
    // 0 stands for no known user. The poll rules treat it as nobody, so no option is marked as the
    // user's own.
    return m_state && m_state->me() ? m_state->me()->id : 0;
}

std::optional<qint64> PollCardModel::guildId() const
{
    if (!m_state)
        return std::nullopt;
    const ChannelPtr channel = m_state->channelById(m_channelId);
    if (!channel || channel->isDM())
        return std::nullopt;
    return channel->guildId;
}

void PollCardModel::refresh()
{
    const qint64 self = me();
    const polls::PollStats stats = polls::pollStats(m_poll, self);
    const ChannelPtr channel = m_state ? m_state->channelById(m_channelId) : nullptr;
    const bool moderator = m_state && channel && m_state->canModerate(*channel);
    const std::optional<qint64> guild = guildId();

    QList<PollOptionRow> rows;
    rows.reserve(m_poll.options.size());
    for (const PollOption &option : std::as_const(m_poll.options)) {
        // The whole poll's stats come first because an option's share and winner mark depend on
        // the total and the highest count.
        const polls::OptionStats o = polls::optionStats(stats, option);
        PollOptionRow row;
        row.key = option.id;
        row.text = option.text;
        row.share = o.share;
        row.percent = o.percent;
        row.votes = o.votes;
        row.mine = o.mine;
        row.winner = o.winner;
        QStringList names;
        if (m_state) {
            for (const qint64 id : option.userIds)
                names.append(m_state->memberName(id, guild));
        }
        row.voters = names.join(QStringLiteral(", "));
        rows.append(row);
    }
    // The rows are handed over before changed() is emitted, so a handler of that signal finds list
    // and texts in agreement.
    m_options.setRows(std::move(rows));

    Seen next;
    next.question = m_poll.question;
    next.statusText = polls::statusText(m_poll);
    next.footerText = polls::footerText(stats.total, stats.voters);
    next.hintText = polls::changeHint(stats.voted, m_poll.closed);
    next.multi = m_poll.multi;
    next.voted = stats.voted;
    next.closed = m_poll.closed;
    next.canClose = polls::canClose(m_poll, self, m_authorId, moderator);
    next.showResults = stats.showResults;
    // A new vote may alter only the rows. In a poll for several choices, though, the footer
    // usually changes with it, and then all the properties are announced together.
    if (next == m_seen)
        return;
    // Stored before the signal, because the getters read m_seen.
    m_seen = next;
    emit changed();
}

PendingCall *PollCardModel::vote(qint64 optionId)
{
    if (!m_state)
        return PendingCall::failed(this, noStore());
    if (m_poll.closed)
        return PendingCall::start(this, nothing());
    // The store's copy is the newest; the card's own copy stands in when the message is not
    // in a loaded history (the store only needs its id and poll).
    Message message;
    const ChannelMessagesPtr history = m_state->historyOf(m_channelId);
    // The stored message is used only if it carries a poll. Both branches therefore leave
    // message.poll set, which the check below relies on when it dereferences it.
    if (const Message *stored = history ? history->byId(m_messageId) : nullptr;
        stored && stored->poll) {
        message = *stored;
    } else {
        message.id = m_messageId;
        message.channelId = m_channelId;
        message.poll = m_poll;
    }
    // Checked a second time because the store's copy may already be closed while the card still
    // holds an open one.
    if (message.poll->closed)
        return PendingCall::start(this, nothing());
    return PendingCall::start(this, m_state->votePoll(std::move(message), optionId));
}

PendingCall *PollCardModel::close()
{
    if (!m_state)
        return PendingCall::failed(this, noStore());
    return PendingCall::start(this, m_state->closePoll(m_messageId));
}

PollActions::PollActions(QObject *parent)
    : QObject(parent)
{}

void PollActions::setState(AppState *state)
{
    if (m_state == state)
        return;
    // No connection to the store's reports is made, since this class shows nothing and only passes
    // calls on.
    m_state = state;
    emit stateChanged();
}

PendingCall *PollActions::sendPoll(qint64 channelId, const QString &question,
                                   const QStringList &options, bool multi)
{
    if (!m_state)
        return PendingCall::failed(this, noStore());
    return PendingCall::start(this, m_state->sendPoll(channelId, question, options, multi));
}

} // namespace orvell
