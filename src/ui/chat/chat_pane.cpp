#include "chat_pane.h"

#include "api/api_exception.h"
#include "chat_format.h"
#include "detach.h"
#include "state/app_state.h"
#include "state/store_changes.h"

#include <QCoroSignal>
#include <algorithm>

namespace orvell {

namespace {

// The first loaded message newer than `mark`.
QList<Message>::const_iterator firstNewer(const QList<Message> &messages, qint64 mark)
{
    return std::upper_bound(messages.cbegin(), messages.cend(), mark,
                            [](qint64 id, const Message &m) { return id < m.id; });
}

} // namespace

ChannelPtr channelOf(const AppState *state, qint64 channelId)
{
    if (!state || !channelId)
        return {};
    if (ChannelPtr channel = state->channelById(channelId))
        return channel;
    return state->dmById(channelId);
}

ChatPane::ChatPane(QObject *parent)
    : QObject(parent)
{
    m_rows.setPager([this] { loadOlder(); });
    m_highlightTimer.setSingleShot(true);
    m_highlightTimer.setInterval(kHighlightMs);
    connect(&m_highlightTimer, &QTimer::timeout, this, [this] {
        m_highlightId = 0;
        emit highlightChanged();
    });
}

ChatPane::~ChatPane() = default;

void ChatPane::setState(AppState *state)
{
    if (m_state == state)
        return;
    if (m_state)
        m_state->disconnect(this);
    m_state = state;
    if (state) {
        connect(state, &AppState::recordsChanged, this, &ChatPane::onRecordsChanged);
        connect(state, &AppState::jumps, this, &ChatPane::onJump);
    }
    emit stateChanged();
    follow();
}

void ChatPane::setChannelId(qint64 channelId)
{
    if (m_channelId == channelId)
        return;
    m_channelId = channelId;
    m_newBarDismissed = false;
    m_away = false;
    m_unseen = 0;
    m_lastSeenId.reset();
    m_appearUntil.clear();
    m_highlightId = 0;
    m_highlightTimer.stop();
    m_editingId = 0;
    m_replyToId = 0;
    emit channelChanged();
    emit editingChanged();
    emit replyChanged();
    emit awayChanged();
    emit highlightChanged();
    follow();
}

void ChatPane::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_rows.setTimeZone(m_clock.zone);
}

void ChatPane::follow()
{
    m_rows.setStore(m_state, m_channelId);
    ChannelMessagesPtr history =
        m_state && m_channelId ? m_state->messagesFor(m_channelId) : ChannelMessagesPtr();
    if (history != m_history) {
        if (m_history)
            m_history->disconnect(this);
        m_history = std::move(history);
        m_rows.setHistory(m_history);
        if (m_history) {
            const auto changed = [this] {
                trackArrivals();
                emit newBarChanged();
            };
            connect(m_history.get(), &ChannelMessages::inserted, this, &ChatPane::onInserted);
            connect(m_history.get(), &ChannelMessages::removed, this, [this, changed] {
                forgetGoneMessages();
                changed();
            });
            connect(m_history.get(), &ChannelMessages::wasReset, this, changed);
            connect(m_history.get(), &ChannelMessages::pagingChanged, this, [this] {
                trackArrivals();
                emit pagingChanged();
                emit newBarChanged();
            });
            connect(m_history.get(), &ChannelMessages::openingChanged, this, [this] {
                if (m_history->openSerial() != m_seenOpenSerial) {
                    m_seenOpenSerial = m_history->openSerial();
                    m_newBarDismissed = false;
                }
                emit newBarChanged();
            });
            m_seenOpenSerial = m_history->openSerial();
        }
        m_lastSeenId.reset();
        trackArrivals();
        emit pagingChanged();
        emit newBarChanged();
    }
    updateTyping();
    emit channelInfoChanged();
}

void ChatPane::onRecordsChanged(const StoreChanges &changes)
{
    // A resynchronisation or a deletion may have dropped the history: take the current one.
    if (m_state && m_channelId && m_state->messagesFor(m_channelId) != m_history) {
        follow();
        return;
    }
    if (changes.all || changes.typing.contains(m_channelId))
        updateTyping();
    if (changes.all || changes.session || changes.channels.contains(m_channelId))
        emit channelInfoChanged();
}

void ChatPane::onInserted(qsizetype, qsizetype)
{
    trackArrivals();
    emit newBarChanged();
}

void ChatPane::trackArrivals()
{
    if (!m_history || !m_history->loaded() || m_history->messages().isEmpty())
        return;
    const QList<Message> &messages = m_history->messages();
    const qint64 newest = messages.back().id;
    const QDateTime now = m_clock.now();
    bool counted = false;
    if (m_lastSeenId && *m_lastSeenId < newest) {
        const qint64 me = myId();
        for (auto it = messages.crbegin(); it != messages.crend() && it->id > *m_lastSeenId; ++it) {
            m_appearUntil.insert(it->id, now.addMSecs(kAppearMs));
            if (m_away && it->author.id != me) {
                ++m_unseen;
                counted = true;
            }
        }
    }
    if (!m_lastSeenId || *m_lastSeenId < newest)
        m_lastSeenId = newest;
    const QDateTime stale = now.addMSecs(-2000);
    m_appearUntil.removeIf([&stale](const auto &entry) { return entry.value() < stale; });
    if (counted)
        emit awayChanged();
}

bool ChatPane::appearing(qint64 messageId) const
{
    const auto it = m_appearUntil.constFind(messageId);
    return it != m_appearUntil.cend() && *it > m_clock.now();
}

bool ChatPane::loaded() const
{
    return m_history && m_history->loaded();
}

bool ChatPane::loading() const
{
    return m_history && m_history->loading();
}

bool ChatPane::hasMore() const
{
    return m_history && m_history->hasMore();
}

QString ChatPane::error() const
{
    return m_history ? m_history->error().value_or(QString()) : QString();
}

bool ChatPane::newBarShown() const
{
    return !newBarText().isEmpty();
}

QString ChatPane::newBarText() const
{
    if (!m_history || !m_history->loaded() || m_newBarDismissed || !m_history->newAfterId())
        return {};
    const qint64 mark = *m_history->newAfterId();
    const QList<Message> &messages = m_history->messages();
    const auto first = firstNewer(messages, mark);
    const qint64 count = messages.cend() - first;
    if (count == 0)
        return {};
    const bool more = m_history->hasMore() && mark < messages.front().id;
    return chatformat::newMessagesBar(count, more, first->createdAt, m_clock.now(), m_clock.zone);
}

void ChatPane::setAwayFromPresent(bool away)
{
    if (m_away == away)
        return;
    m_away = away;
    if (!away)
        m_unseen = 0;
    emit awayChanged();
}

QString ChatPane::jumpLabel() const
{
    if (m_unseen > 0)
        return QString::number(m_unseen) + u' ' + chatformat::newMessagesWord(m_unseen);
    return QStringLiteral("К последним сообщениям");
}

// An edit or reply whose message has gone would only fail.
void ChatPane::forgetGoneMessages()
{
    if (m_editingId != 0 && !message(m_editingId))
        setEditingValue(0);
    if (m_replyToId != 0 && !message(m_replyToId))
        setReplyValue(0);
}

void ChatPane::updateTyping()
{
    QStringList names;
    if (m_state && m_channelId) {
        // The service may echo the user's own signal back; nobody needs to read about
        // themselves typing.
        const qint64 me = myId();
        for (const User &user : m_state->typingUsers(m_channelId)) {
            if (user.id != me)
                names << (user.displayName.isEmpty() ? user.username : user.displayName);
        }
    }
    const QString text = chatformat::typingLine(names);
    if (text == m_typing)
        return;
    m_typing = text;
    emit typingChanged();
}

qint64 ChatPane::guildId() const
{
    const ChannelPtr channel = channelOf(m_state, m_channelId);
    return channel ? channel->guildId : 0;
}

bool ChatPane::conversation() const
{
    const ChannelPtr channel = channelOf(m_state, m_channelId);
    return channel && (channel->kind == ChannelKind::dm || channel->kind == ChannelKind::group);
}

bool ChatPane::thread() const
{
    const ChannelPtr channel = channelOf(m_state, m_channelId);
    return channel && channel->kind == ChannelKind::thread;
}

QString ChatPane::channelName() const
{
    const ChannelPtr channel = channelOf(m_state, m_channelId);
    if (!channel)
        return {};
    return conversation() ? channel->dmTitle(myId()) : channel->name;
}

QString ChatPane::introTitle() const
{
    return conversation() ? channelName()
                          : QStringLiteral("Добро пожаловать в #") + channelName() + u'!';
}

QString ChatPane::introText() const
{
    return conversation() ? QStringLiteral("Это начало вашей переписки. Здесь можно писать, "
                                           "делиться файлами и созваниваться.")
                          : QStringLiteral("Это начало канала #") + channelName() + u'.';
}

QString ChatPane::dropText() const
{
    return conversation() ? QStringLiteral("Отпустите, чтобы отправить")
                          : QStringLiteral("Отпустите, чтобы отправить в #") + channelName();
}

qint64 ChatPane::myId() const
{
    return m_state && m_state->me() ? m_state->me()->id : 0;
}

void ChatPane::loadOlder()
{
    if (m_state && m_channelId)
        detach(m_state->loadOlder(m_channelId), "history page");
}

void ChatPane::markRead()
{
    if (m_history)
        m_history->setNewAfterId(std::nullopt);
}

void ChatPane::dividerReached()
{
    if (m_newBarDismissed)
        return;
    m_newBarDismissed = true;
    emit newBarChanged();
}

void ChatPane::dividerShown()
{
    QTimer::singleShot(0, this, &ChatPane::dividerReached);
}

void ChatPane::jumpToFirstNew()
{
    detach(jumpToFirstNewTask(), "jump to the first new message");
}

QCoro::Task<void> ChatPane::jumpToFirstNewTask()
{
    const QPointer<ChatPane> self(this);
    const QPointer<AppState> state(m_state);
    const ChannelMessagesPtr history = m_history;
    const qint64 channelId = m_channelId;
    if (!history || !history->newAfterId() || !state)
        co_return;
    const qint64 mark = *history->newAfterId();
    int tries = 0;
    while (history->hasMore() && tries < kFirstNewTries) {
        if (!history->messages().isEmpty() && history->messages().front().id <= mark)
            break;
        if (history->loading()) {
            // A page already on its way: wait for it rather than spend a try.
            co_await qCoro(history.get(), &ChannelMessages::pagingChanged);
        } else {
            ++tries;
            co_await state->loadOlder(channelId);
        }
        if (!self || !state || self->m_history != history || history->error())
            co_return;
    }
    const auto first = firstNewer(history->messages(), mark);
    if (first != history->messages().cend())
        emit scrollToMessage(static_cast<double>(first->id));
    dividerReached();
}

void ChatPane::jumpedToPresent()
{
    if (m_unseen == 0)
        return;
    m_unseen = 0;
    emit awayChanged();
}

void ChatPane::highlight(qint64 messageId)
{
    m_highlightId = messageId;
    emit highlightChanged();
    m_highlightTimer.start();
}

double ChatPane::lastOwnEditable() const
{
    if (!m_history)
        return 0;
    const qint64 me = myId();
    const QList<Message> &messages = m_history->messages();
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->author.id == me && !it->content.isEmpty())
            return static_cast<double>(it->id);
    }
    return 0;
}

void ChatPane::setEditingValue(double id)
{
    const auto value = static_cast<qint64>(id);
    if (value == m_editingId)
        return;
    m_editingId = value;
    emit editingChanged();
}

void ChatPane::setReplyValue(double id)
{
    const auto value = static_cast<qint64>(id);
    if (value == m_replyToId)
        return;
    m_replyToId = value;
    emit replyChanged();
}

const Message *ChatPane::message(qint64 id) const
{
    return m_history ? m_history->byId(id) : nullptr;
}

QString ChatPane::contentOf(double messageId) const
{
    const Message *found = message(static_cast<qint64>(messageId));
    return found ? found->content : QString();
}

QCoro::Task<bool> ChatPane::guarded(QCoro::Task<void> action)
{
    const QPointer<ChatPane> self(this);
    QString failure;
    try {
        co_await std::move(action);
        co_return true;
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (self)
        emit self->notice(failure);
    co_return false;
}

void ChatPane::toggleReaction(double messageId, const QString &emoji)
{
    if (!m_state || emoji.isEmpty())
        return;
    detach(discard(guarded(
               m_state->toggleReaction(m_channelId, static_cast<qint64>(messageId), emoji))),
           "reaction");
}

void ChatPane::setPinned(double messageId, bool pinned)
{
    if (m_state)
        detach(discard(guarded(m_state->setPinned(static_cast<qint64>(messageId), pinned))), "pin");
}

void ChatPane::deleteMessage(double messageId)
{
    if (m_state)
        detach(
            discard(guarded(m_state->deleteMessage(m_channelId, static_cast<qint64>(messageId)))),
            "delete");
}

void ChatPane::saveEdit(double messageId, const QString &text)
{
    detach(discard(saveEditTask(static_cast<qint64>(messageId), text)), "edit");
}

QCoro::Task<bool> ChatPane::saveEditTask(qint64 messageId, QString text)
{
    const QPointer<ChatPane> self(this);
    const Message *found = message(messageId);
    if (!m_state || !found)
        co_return false;
    const bool saved = co_await guarded(m_state->editMessage(*found, text));
    if (saved && self && self->m_editingId == messageId)
        self->setEditingValue(0);
    co_return saved;
}

void ChatPane::jumpTo(double messageId)
{
    if (m_state)
        detach(m_state->jumpToMessage(m_channelId, static_cast<qint64>(messageId)), "jump");
}

void ChatPane::onJump(qint64 channelId, qint64 messageId)
{
    if (channelId == m_channelId)
        emit scrollToMessage(static_cast<double>(messageId));
}

} // namespace orvell
