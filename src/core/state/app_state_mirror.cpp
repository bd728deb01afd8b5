// The mirror's records: lookups, histories and their timed marks, typing, conversations,
// servers lost, incoming calls, and the message-side basics that events rely on.
#include "desktop/desktop.h"
#include "detach.h"
#include "prefs/prefs.h"
#include "records/counts.h"
#include "state/app_state.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <algorithm>

namespace orvell {

// Applies user actions and arriving events to the records, histories, typing lists and selection,
// calling notify() to announce changes. A message enters through applyMessage(), which merges it
// into a loaded or loading history, then moves the channel's read state or raises an alert,
// depending on author and focus. Opening a channel goes through m_navigation first and then
// prepareOpening(), which starts the first page and marks the channel read. Work that finishes
// later, in timers or coroutines, carries ids or checks a SessionGuard, because the session or a
// history may be gone by then. Helpers such as forgetGuildData() and prepareOpening() leave
// notify() to their callers.
GuildPtr AppState::guildById(qint64 guildId) const
{
    return m_records.guild(guildId);
}

ChannelPtr AppState::dmById(qint64 channelId) const
{
    return m_records.dm(channelId);
}

ChannelPtr AppState::channelById(qint64 channelId) const
{
    return m_records.channel(channelId);
}

User AppState::userById(qint64 userId, bool *found) const
{
    const User *user = m_records.user(userId);
    if (found)
        *found = user != nullptr;
    // An unknown id gives a default User, not an error, so a caller that must tell the two apart
    // passes found, as typingUsers() does.
    return user ? *user : User{};
}

void AppState::setVoiceHooks(std::function<void()> announce,
                             std::function<void(const QJsonObject &)> events)
{
    m_voiceAnnounce = std::move(announce);
    m_voiceEvents = std::move(events);
}

void AppState::voiceEvent(const QJsonObject &payload)
{
    // The hook is empty until setVoiceHooks() has run, and calling an empty std::function throws.
    if (m_voiceEvents)
        m_voiceEvents(payload);
}

// Histories and their timed marks -------------------------------------------------------------

void AppState::flashMessage(qint64 channelId, qint64 messageId)
{
    const ChannelMessagesPtr history = historyOf(channelId);
    if (!history)
        return;
    const qint64 until = now() + kFlashMs;
    history->setFlash(messageId, until);
    // Ids only: the history may be dropped or replaced before the mark is due to clear.
    m_flashClears.push_back({QDeadlineTimer(kFlashClearMs), channelId, messageId, until});
    // A running timer is set for an older mark, which falls due first; starting it again would
    // hold that mark back.
    if (!m_flashTimer.isActive())
        m_flashTimer.start(kFlashClearMs);
}

void AppState::clearDueFlashes()
{
    // Every mark waits the same time, so the queue is in the order they fall due. A coarse
    // timer may fire a little early: then nothing is due yet and nobody is told.
    bool cleared = false;
    while (!m_flashClears.empty() && m_flashClears.front().due.hasExpired()) {
        const FlashClear due = m_flashClears.front();
        m_flashClears.pop_front();
        if (const ChannelMessagesPtr current = historyOf(due.channelId))
            current->clearFlash(due.messageId, due.until);
        cleared = true;
    }
    // The front has the least time left. If it ran out just after the loop, remainingTime() is 0
    // and the timer gets 1 ms.
    if (!m_flashClears.empty())
        m_flashTimer.start(std::max<qint64>(1, m_flashClears.front().due.remainingTime()));
    if (cleared)
        notify();
}

// True means the removal has begun: the message stays in the history, marked as removing, for
// kRemovalMs. False means there was no such message here, and nothing was changed or announced.
bool AppState::removeWithAnimation(qint64 channelId, qint64 messageId)
{
    const ChannelMessagesPtr history = historyOf(channelId);
    if (!history || !history->byId(messageId))
        return false;
    history->setRemoving(messageId, true);
    notify();
    // The guard is made now, not when the timer fires, so it stands for the session that asked for
    // the removal. The history is looked up again by id because it may have been dropped in
    // between.
    QTimer::singleShot(kRemovalMs, this, [this, guard = SessionGuard(this), channelId, messageId] {
        if (guard.stale())
            return;
        if (const ChannelMessagesPtr current = historyOf(channelId))
            current->remove(messageId); // its marks go with it
        notify();
    });
    return true;
}

void AppState::applyReaction(qint64 channelId, qint64 messageId, qint64 userId,
                             const QString &emoji, bool add)
{
    const ChannelMessagesPtr history = historyOf(channelId);
    if (!history)
        return;
    const bool applied = history->change(messageId, [&](Message &message) {
        auto reaction = std::find_if(message.reactions.begin(), message.reactions.end(),
                                     [&](const Reaction &r) { return r.emoji == emoji; });
        if (add) {
            if (reaction == message.reactions.end()) {
                message.reactions.append(Reaction{emoji, {}});
                // append() may move the list's storage, so the iterator from find_if can't be used
                // any more and is taken anew.
                reaction = message.reactions.end() - 1;
            }
            if (!reaction->userIds.contains(userId))
                reaction->userIds.append(userId);
        } else if (reaction != message.reactions.end()) {
            reaction->userIds.removeAll(userId);
            // A reaction lives only as long as someone holds it: with userIds {7}, taking 7 away
            // erases the whole entry. Removing a user who never reacted leaves the others as they
            // are.
            if (reaction->userIds.isEmpty())
                message.reactions.erase(reaction);
        }
    });
    if (applied)
        notify();
}

// Typing ----------------------------------------------------------------------------------------

void AppState::noteTyping(qint64 channelId, qint64 userId)
{
    QList<TypingEntry> &entries = m_typing[channelId];
    const qint64 expiresAt = now() + kTypingMs;
    // Someone typing again keeps their place in the order.
    auto it = std::find_if(entries.begin(), entries.end(),
                           [userId](const TypingEntry &entry) { return entry.userId == userId; });
    // A repeat only moves the expiry. The channel is marked just for a newcomer, since the list of
    // who is typing is otherwise the same.
    if (it != entries.end()) {
        it->expiresAt = expiresAt;
    } else {
        entries.append({userId, expiresAt});
        m_records.markTyping(channelId);
    }
    // start() on a running timer begins its interval again, so frequent typing events would keep
    // putting the sweep off.
    if (!m_typingTimer.isActive())
        m_typingTimer.start();
}

void AppState::clearTyping(qint64 channelId, qint64 userId)
{
    const auto it = m_typing.find(channelId);
    if (it == m_typing.end())
        return;
    if (it->second.removeIf([userId](const TypingEntry &entry) { return entry.userId == userId; }))
        m_records.markTyping(channelId);
    // Empty lists are not kept, because sweepTyping() takes an empty m_typing as the sign to stop
    // its timer.
    if (it->second.isEmpty())
        m_typing.erase(it);
    // The sweeper stops itself on its next tick; stopping it here would churn the timer on
    // every message of a lively channel.
}

void AppState::sweepTyping()
{
    const qint64 current = now();
    bool removed = false;
    for (auto it = m_typing.begin(); it != m_typing.end();) {
        // An entry expiring exactly now goes too: at current 100, expiries 100 and 105 leave only
        // 105. typingUsers() draws the same line with its > test.
        if (it->second.removeIf(
                [current](const TypingEntry &entry) { return entry.expiresAt <= current; }) > 0) {
            removed = true;
            m_records.markTyping(it->first);
        }
        it = it->second.isEmpty() ? m_typing.erase(it) : std::next(it);
    }
    if (m_typing.empty())
        m_typingTimer.stop();
    if (removed)
        notify();
}

QList<User> AppState::typingUsers(qint64 channelId) const
{
    QList<User> users;
    const auto it = m_typing.find(channelId);
    if (it == m_typing.end())
        return users;
    const qint64 current = now();
    for (const TypingEntry &entry : it->second) {
        bool known = false;
        User user = userById(entry.userId, &known);
        // Sweeps come only at timer ticks, so an entry can be past its time and still be listed;
        // it is hidden here. Users without a record are left out as well.
        if (entry.expiresAt > current && known)
            users.append(std::move(user));
    }
    return users;
}

// Conversations and servers ---------------------------------------------------------------------

void AppState::upsertDm(Channel conversation)
{
    m_records.upsertDm(std::move(conversation));
}

void AppState::removeDm(qint64 conversationId)
{
    m_records.removeDm(conversationId);
    m_histories.drop(conversationId);
    m_navigation.conversationLost(conversationId);
    m_alerts.forgetConversation(conversationId);
    notify();
}

// Takes the record itself, not an id, because callers have already taken the server out of
// m_records. It may move the selection, so they follow it with openSelectedIfMoved().
void AppState::forgetGuildData(const Guild &guild)
{
    if (guild.channels) {
        for (const ChannelPtr &channel : *guild.channels) {
            m_histories.drop(channel->id);
            if (m_typing.erase(channel->id) > 0)
                m_records.markTyping(channel->id);
        }
    }
    if (m_typing.empty())
        m_typingTimer.stop();
    m_navigation.guildLost(guild.id);
}

void AppState::loseGuild(qint64 guildId, std::optional<QString> reason)
{
    const GuildPtr guild = m_records.takeGuild(guildId);
    if (guild) {
        forgetGuildData(*guild);
        // Losing the selected server selects another: its channel opens as if chosen.
        openSelectedIfMoved();
    }
    notify();
    // Without a reason the server goes silently, and without a record there is no name to show. An
    // unrecognised reason still gets the general text below.
    if (!guild || !reason)
        return;
    const QString name = guild->name;
    if (*reason == QLatin1String("kicked"))
        notice(QStringLiteral("Вас выгнали с сервера «%1»").arg(name));
    else if (*reason == QLatin1String("banned"))
        notice(QStringLiteral("Вас заблокировали на сервере «%1»").arg(name));
    else if (*reason == QLatin1String("left"))
        notice(QStringLiteral("Вы покинули сервер «%1»").arg(name));
    else
        notice(QStringLiteral("Сервер «%1» больше недоступен").arg(name));
}

// Calls -----------------------------------------------------------------------------------------

void AppState::declineCall(qint64 conversationId)
{
    m_alerts.declineCall(conversationId);
    notify();
}

// Selection and reading -------------------------------------------------------------------------

bool AppState::isViewing(const Channel &channel) const
{
    // An open channel in an unfocused window does not count as viewed, so applyMessage() counts
    // and alerts there instead of marking it read.
    if (!m_windowFocused)
        return false;
    const ChannelPtr open = selectedChannel();
    return open && open->id == channel.id;
}

void AppState::prepareOpening(Channel &channel)
{
    m_navigation.opened(channel.id);
    const ChannelMessagesPtr history = messagesFor(channel.id);
    // Has to come before markRead(), which moves lastReadId up to the last message. With 40 read
    // and 45 the latest, the new part starts after 40; a channel never read starts after 0.
    history->setNewAfterId(
        channel.hasUnread() ? std::optional<qint64>(channel.lastReadId.value_or(0)) : std::nullopt);
    history->bumpOpenSerial();
    if (!history->loaded() && !history->loading())
        detach(loadOlder(channel.id), "history page");
    markRead(channel);
}

bool AppState::openSelectedIfMoved()
{
    const std::optional<ChannelPtr> moved = m_navigation.movedOpening();
    // Two cases end here: no move to report, or a move that left no channel to open.
    if (!moved || !*moved)
        return false;
    prepareOpening(**moved);
    return true;
}

void AppState::selectChannel(const Channel &channel)
{
    m_navigation.countOpening();
    if (channel.isDM()) {
        selectDM(channel.id);
        return;
    }
    if (!m_navigation.chooseChannel(channel))
        return;
    // The caller's record may be a copy; the mirror's own is the one to mark read.
    if (const ChannelPtr own = channelById(channel.id))
        prepareOpening(*own);
    notify();
}

void AppState::selectGuild(qint64 guildId)
{
    if (!m_navigation.chooseGuild(guildId))
        return;
    if (const ChannelPtr open = selectedChannel())
        prepareOpening(*open);
    notify();
}

void AppState::selectHome()
{
    if (!m_navigation.chooseHome())
        return;
    if (const ChannelPtr open = selectedChannel())
        prepareOpening(*open);
    notify();
}

void AppState::selectDM(std::optional<qint64> conversationId)
{
    m_navigation.countOpening();
    m_navigation.chooseConversation(conversationId);
    // An id without a record is still chosen, but nothing is opened for it. Choosing the
    // conversation already open prepares it again, as there is no early return here.
    if (conversationId) {
        if (const ChannelPtr dm = dmById(*conversationId))
            prepareOpening(*dm);
    }
    notify();
}

// Loads one page before the oldest message held; an empty history has no such bound, so this
// fetches the first page too. The loading flag is set before the first suspension, which makes a
// second call return at once.
QCoro::Task<void> AppState::loadOlder(qint64 channelId)
{
    ChannelMessagesPtr history = messagesFor(channelId);
    if (history->loading() || (history->loaded() && !history->hasMore()))
        co_return;
    history->setLoading(true);
    history->setError(std::nullopt);
    notify();
    const SessionGuard guard(this);
    const std::optional<qint64> before = history->oldestId();
    std::exception_ptr failure;
    try {
        QList<Message> page = co_await m_api->messages(channelId, before);
        if (guard.stale())
            co_return;
        // A full page suggests there is more. If exactly kPageSize messages were left, the next
        // request brings an empty page and 0 ends the paging. The size is read here because the
        // page is moved away next.
        history->setHasMore(page.size() == kPageSize);
        history->upsertAll(std::move(page));
        history->setLoaded(true);
    } catch (const ApiException &error) {
        history->setError(error.message());
    } catch (...) {
        // Kept until the loading flag is cleared and announced. Rethrowing at once would leave the
        // flag set, and every later call for this history would return at its first test.
        failure = std::current_exception();
    }
    if (guard.stale())
        co_return;
    history->setLoading(false);
    notify();
    if (failure)
        std::rethrow_exception(failure);
}

void AppState::markRead(Channel &channel)
{
    m_records.markChannel(channel.id);
    channel.mentionCount = 0;
    channel.unreadCount = 0;
    if (!channel.lastMessageId || channel.lastReadId.value_or(0) >= *channel.lastMessageId)
        return;
    // Moved without waiting for the service, so another call with no newer message returns above
    // and leaves the pending timer alone.
    channel.lastReadId = channel.lastMessageId;
    const qint64 channelId = channel.id;
    const qint64 messageId = *channel.lastMessageId;
    // A burst of messages in a viewed channel sends one acknowledgement, for the newest.
    QTimer *&timer = m_ackTimers[channelId];
    if (timer) {
        // Stopped, not only deleted: one already due would still fire before the deletion.
        timer->stop();
        timer->deleteLater();
    }
    timer = new QTimer(this);
    timer->setSingleShot(true);
    // timer is a reference to the map's slot and will show whichever timer is there later; fired
    // keeps this one's pointer for the comparison.
    connect(timer, &QTimer::timeout, this, [this, channelId, messageId, fired = timer] {
        fired->deleteLater();
        const auto it = m_ackTimers.find(channelId);
        if (it == m_ackTimers.end() || it->second != fired)
            return; // replaced or signed out meanwhile
        m_ackTimers.erase(it);
        detach(m_api->ack(channelId, messageId), "acknowledgement");
    });
    timer->start(kAckDelayMs);
}

void AppState::applyMessage(Message message, bool fromEvent)
{
    // The ids are copied first because the message may be moved into the history before they are
    // needed.
    const qint64 channelId = message.channelId;
    const qint64 authorId = message.author.id;
    const qint64 messageId = message.id;
    const bool mentionsMe = m_records.me() && message.mentionsUser(m_records.me()->id);
    const bool mine = m_records.me() && authorId == m_records.me()->id;
    const ChannelPtr channel = channelById(channelId);
    // Worked out before lastMessageId changes below: against a last id of 45, message 46 is newer,
    // while 45 or 44 is not and raises no count or alert.
    const bool newer = channel && messageId > channel->lastMessageId.value_or(0);
    const bool viewing = channel && !mine && isViewing(*channel);
    // Only then is the message needed after it went into the history.
    const bool mayNotify = channel && !mine && !viewing && newer && fromEvent;
    // Also while the first page is on its way: the page then merges by id.
    if (const ChannelMessagesPtr history = historyOf(channelId);
        history && (history->loaded() || history->loading())) {
        if (mayNotify)
            history->upsert(message);
        else
            history->upsert(std::move(message));
    }
    if (channel) {
        m_records.markChannel(channelId);
        // Must precede markRead(), which acknowledges up to lastMessageId and would otherwise miss
        // this message.
        if (newer)
            channel->lastMessageId = messageId;
        if (mine) {
            // Only a newer message starts the wait, so an old one applied again does not extend
            // it. A slowmode of 10 seconds gives now() + 10000 ms.
            if (newer && channel->slowmodeSeconds > 0)
                m_slowmodeUntil[channelId] = now() + qint64(channel->slowmodeSeconds) * 1000;
            if (messageId > channel->lastReadId.value_or(0))
                channel->lastReadId = messageId;
            channel->mentionCount = 0;
            channel->unreadCount = 0;
        } else if (viewing) {
            markRead(*channel);
        } else if (mayNotify) {
            // Conversations count every such message as unread; server channels count only
            // mentions, though the alert hears of both.
            if (channel->isDM()) {
                channel->unreadCount = countUp(channel->unreadCount);
                m_alerts.conversationMessage(*channel, message);
            } else {
                if (mentionsMe)
                    channel->mentionCount = countUp(channel->mentionCount);
                if (const GuildPtr guild = guildById(channel->guildId))
                    m_alerts.serverMessage(*guild, *channel, message, mentionsMe);
            }
        }
        if (channel->isDM())
            m_records.sortDms();
    }
    clearTyping(channelId, authorId);
    notify();
}

} // namespace orvell
