// The message side of the store: notifications for new messages, paging to a message, reading,
// writing, reactions, polls, typing, slow mode, pins, search, and the lookups screens name
// people with.
#include "api/extension_apis.h"
#include "desktop/desktop.h"
#include "detach.h"
#include "prefs/prefs.h"
#include "state/app_state.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <algorithm>

namespace orvell {

namespace {

// Drives what happens to messages: previews, paging, reading, sending, reactions, polls, slow mode
// and pins, plus name and presence lookups. Answers from the server go into the loaded histories
// through applyMessage or replaceLoaded, but only while the SessionGuard taken before the request
// is live. Reactions are the exception: they are applied first and reversed on failure. Paging
// works by loading older pages until the wanted message turns up or a limit is reached. Lookups
// use the records alone and fall back to a default when nothing is found.
constexpr int kPreviewLength = 200;
constexpr int kRecentEmoji = 24;
constexpr qint64 kTypingSignalMs = 3000;
constexpr int kJumpPages = 20;

} // namespace

// Notifications -------------------------------------------------------------------------------

QString AppState::previewText(const Message &message, std::optional<qint64> guildId) const
{
    QString text;
    // A message without text is described by its attachment label instead.
    if (message.content.isEmpty()) {
        text = message.attachmentLabel();
    } else {
        static const QRegularExpression mention(QStringLiteral("<@(\\d+)>"));
        // End of the last mention copied so far. The text between mentions is copied from here,
        // and the rest after the loop, so nothing is lost or repeated.
        qsizetype last = 0;
        for (auto it = mention.globalMatch(message.content); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            text += QStringView(message.content).mid(last, match.capturedStart() - last);
            bool ok = false;
            const qint64 userId = match.captured(1).toLongLong(&ok);
            // A number too large for qint64 fails to convert, and the mention then stays as it was
            // written.
            text += ok ? QLatin1Char('@') + memberName(userId, guildId) : match.captured();
            last = match.capturedEnd();
        }
        text += QStringView(message.content).mid(last);
    }
    // Measured after mentions become names, since a name can be longer or shorter than its id. The
    // limit counts UTF-16 units and excludes the ellipsis, so a cut text has at most 201. If unit
    // 199 is the first half of a surrogate pair, the cut moves to 199.
    if (text.size() > kPreviewLength) {
        // Never half of a character outside the basic plane.
        qsizetype cut = kPreviewLength;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QStringLiteral("…");
    }
    return text;
}

// Paging to a message ---------------------------------------------------------------------------

QCoro::Task<void> AppState::settlePage(qint64 channelId)
{
    // A page already on its way counts as one of the tries only once it is in.
    const SessionGuard guard(this);
    // Checks every 50 ms, up to 600 times, so about 30 seconds at most. Running out of time is not
    // an error: the method just returns and callers look at the history themselves.
    for (int i = 0; i < 600; ++i) {
        // Fetched anew in each round because the history may be dropped or replaced during the
        // sleep.
        const ChannelMessagesPtr history = historyOf(channelId);
        if (!history || !history->loading())
            co_return;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (guard.stale())
            co_return;
    }
}

// Opens the channel if needed, then loads older pages until the message is there. It ends with
// either the jumps signal or a notice, except when the guard goes stale, which ends it silently.
QCoro::Task<void> AppState::jumpToMessage(qint64 channelId, qint64 messageId)
{
    const SessionGuard guard(this);
    if (const ChannelPtr channel = channelById(channelId)) {
        const ChannelPtr open = selectedChannel();
        // A channel that is already open is not selected again.
        if (!open || open->id != channelId)
            selectChannel(*channel);
    }
    // A page may already be loading. Waiting for it first means the checks below see its messages.
    co_await settlePage(channelId);
    if (guard.stale())
        co_return;
    // Makes sure a first page exists before the search starts. This load does not count towards
    // kJumpPages.
    if (!messagesFor(channelId)->loaded()) {
        co_await loadOlder(channelId);
        if (guard.stale())
            co_return;
    }
    for (int i = 0; i < kJumpPages; ++i) {
        const ChannelMessagesPtr history = messagesFor(channelId);
        // Tested before each load, so a message already in memory costs no request, and the search
        // stops at the beginning of the channel.
        if (history->byId(messageId) || !history->hasMore())
            break;
        co_await loadOlder(channelId);
        if (guard.stale())
            co_return;
        co_await settlePage(channelId);
        if (guard.stale())
            co_return;
        // A failed page would probably fail again, so the remaining tries are given up.
        if (messagesFor(channelId)->error())
            break;
    }
    if (messagesFor(channelId)->byId(messageId))
        emit jumps(channelId, messageId);
    else
        notice(QStringLiteral("Сообщение не найдено — возможно, оно удалено"));
}

// Reading ---------------------------------------------------------------------------------------

QCoro::Task<void> AppState::markGuildRead(qint64 guildId)
{
    // Local counters are cleared only after the server has confirmed, so a failed request leaves
    // the unread marks in place.
    const SessionGuard guard(this);
    co_await ModerationApi(*m_api).ackGuild(guildId);
    if (guard.stale())
        co_return;
    const GuildPtr guild = guildById(guildId);
    if (!guild)
        co_return;
    if (guild->channels) {
        for (const ChannelPtr &channel : std::as_const(*guild->channels)) {
            // The read mark only moves forward. A channel never read counts as 0, and one without
            // messages is skipped.
            if (channel->lastMessageId && channel->lastReadId.value_or(0) < *channel->lastMessageId)
                channel->lastReadId = channel->lastMessageId;
            channel->mentionCount = 0;
            // Only histories already held are touched; clearing their marker removes the "new
            // messages" position.
            if (const ChannelMessagesPtr history = historyOf(channel->id))
                history->setNewAfterId(std::nullopt);
        }
    }
    // The summary fields are cleared separately, and also when the channel list is not loaded.
    guild->hasUnreadSummary = false;
    m_records.markGuild(guildId);
    guild->mentionCountSummary = 0;
    notify();
}

void AppState::markAllDMsRead()
{
    for (const ChannelPtr &dm : std::as_const(dms())) {
        // Either sign of unread messages is enough, and conversations with neither are not marked
        // again. The marker below is cleared for all of them.
        if (dm->hasUnread() || dm->unreadCount > 0)
            markRead(*dm);
        if (const ChannelMessagesPtr history = historyOf(dm->id))
            history->setNewAfterId(std::nullopt);
    }
    notify();
}

// Writing ---------------------------------------------------------------------------------------

QCoro::Task<void> AppState::sendMessage(qint64 channelId, QString text, QStringList attachmentIds,
                                        std::optional<qint64> replyToId, bool asFile, bool compress)
{
    const QString trimmed = text.trimmed();
    // Attachments alone are enough to send. Blank text without any ends quietly, with no request.
    if (trimmed.isEmpty() && attachmentIds.isEmpty())
        co_return;
    const SessionGuard guard(this);
    Message sent =
        co_await m_api->sendMessage(channelId, trimmed, asFile, attachmentIds, compress, replyToId);
    // The sent message enters the history from the server's answer, so nothing shows if sending
    // fails. Stickers, polls and forwards do the same.
    if (guard.live())
        applyMessage(std::move(sent), false);
}

QCoro::Task<void> AppState::sendSticker(qint64 channelId, qint64 stickerId,
                                        std::optional<qint64> replyToId)
{
    const SessionGuard guard(this);
    Message sent = co_await EmojiApi(*m_api).sendSticker(channelId, stickerId, replyToId);
    if (guard.live())
        applyMessage(std::move(sent), false);
}

QCoro::Task<void> AppState::sendPoll(qint64 channelId, QString question, QStringList options,
                                     bool multi)
{
    const SessionGuard guard(this);
    Message sent = co_await ThreadsApi(*m_api).sendPoll(channelId, question, options, multi);
    if (guard.live())
        applyMessage(std::move(sent), false);
}

QCoro::Task<void> AppState::forwardMessage(qint64 messageId, qint64 targetChannelId, QString text)
{
    const SessionGuard guard(this);
    Message sent = co_await ThreadsApi(*m_api).forwardMessage(messageId, targetChannelId, text);
    if (guard.live())
        applyMessage(std::move(sent), false);
}

QCoro::Task<void> AppState::editMessage(Message message, QString text)
{
    const QString trimmed = text.trimmed();
    // An empty edit does not delete the message, and unchanged text sends no request.
    if (trimmed.isEmpty() || trimmed == message.content)
        co_return;
    const SessionGuard guard(this);
    Message edited = co_await m_api->editMessage(message.id, trimmed);
    if (guard.stale())
        co_return;
    // Both ids are saved before the move, because flashMessage needs them afterwards. The message
    // is updated first so that the flash shows the new text.
    const qint64 channelId = edited.channelId;
    const qint64 messageId = edited.id;
    applyMessage(std::move(edited), false);
    flashMessage(channelId, messageId);
}

QCoro::Task<void> AppState::deleteMessage(qint64 channelId, qint64 messageId)
{
    const SessionGuard guard(this);
    co_await m_api->deleteMessage(messageId);
    // The message leaves the screen only after the server has deleted it.
    if (guard.live())
        removeWithAnimation(channelId, messageId);
}

QCoro::Task<void> AppState::setPinned(qint64 messageId, bool pinned)
{
    co_await SocialApi(*m_api).pin(messageId, pinned);
}

// Shows the change at once, then sends it. Whether to add or remove is decided by the loaded
// message; if it is not in memory, had stays false and the reaction is added.
QCoro::Task<void> AppState::toggleReaction(qint64 channelId, qint64 messageId, QString emoji)
{
    if (!m_records.me())
        co_return;
    // Copied so that the rollback still names the same user after the wait.
    const qint64 myId = m_records.me()->id;
    bool had = false;
    if (const ChannelMessagesPtr history = historyOf(channelId)) {
        if (const Message *message = history->byId(messageId)) {
            had = std::any_of(
                message->reactions.begin(), message->reactions.end(),
                [&](const Reaction &r) { return r.emoji == emoji && r.userIds.contains(myId); });
        }
    }
    // applyReaction takes the wanted end state: !had makes the switch here, and had in the catch
    // block restores it.
    applyReaction(channelId, messageId, myId, emoji, !had);
    const SessionGuard guard(this);
    try {
        if (had) {
            co_await m_api->removeReaction(messageId, emoji);
        } else {
            // Remembered before the request, so the emoji stays among the recent ones even if
            // adding it fails. Removing a reaction does not count as use.
            rememberEmoji(emoji);
            co_await m_api->addReaction(messageId, emoji);
        }
    } catch (...) {
        // Only this toggle's own change is undone.
        if (guard.live())
            applyReaction(channelId, messageId, myId, emoji, had);
        throw;
    }
}

void AppState::rememberEmoji(const QString &emoji)
{
    QStringList recent = m_prefs.recentEmoji();
    // Removing it first prevents duplicates: using c with a, b, c stored gives c, a, b. The list
    // is then cut to the newest 24.
    recent.removeAll(emoji);
    recent.prepend(emoji);
    m_prefs.setRecentEmoji(recent.mid(0, kRecentEmoji));
}

void AppState::replaceLoaded(Message message)
{
    // A channel without a loaded history keeps nothing, and the message is simply dropped.
    if (const ChannelMessagesPtr history = historyOf(message.channelId))
        history->replace(std::move(message));
    notify();
}

QCoro::Task<void> AppState::votePoll(Message message, qint64 optionId)
{
    if (!message.poll || !m_records.me())
        co_return;
    // Starts from the votes in the message passed in, because the request sends the full set of
    // choices and not a single change.
    QList<qint64> choices = message.poll->votesOf(m_records.me()->id);
    if (message.poll->multi) {
        // removeAll returns how many it removed, so 0 means the option was not chosen yet and gets
        // added. With 1 and 2 chosen, clicking 2 leaves 1, and clicking 3 gives 1, 2, 3.
        if (!choices.removeAll(optionId))
            choices.append(optionId);
    } else {
        // With a single choice a new option replaces the old one, and clicking the chosen option
        // again withdraws the vote by sending an empty list.
        choices = choices == QList<qint64>{optionId} ? QList<qint64>{} : QList<qint64>{optionId};
    }
    const SessionGuard guard(this);
    Message answer = co_await ThreadsApi(*m_api).votePoll(message.id, choices);
    if (guard.live())
        replaceLoaded(std::move(answer));
}

QCoro::Task<void> AppState::closePoll(qint64 messageId)
{
    const SessionGuard guard(this);
    Message answer = co_await ThreadsApi(*m_api).closePoll(messageId);
    if (guard.live())
        replaceLoaded(std::move(answer));
}

void AppState::sendTyping(qint64 channelId)
{
    const qint64 current = now();
    // Called freely while the user types, but signals go out at least 3000 ms apart: after one at
    // 0, a call at 2999 is dropped and one at 3000 is sent.
    if (current - m_lastTypingSent < kTypingSignalMs)
        return;
    m_lastTypingSent = current;
    m_realtime->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("typing")},
                                 {QStringLiteral("channelId"), channelId}});
}

// Slow mode -------------------------------------------------------------------------------------

bool AppState::slowmodeExempt(const Channel &channel) const
{
    // Slow mode does not apply to conversations. In a server either permission is enough, and an
    // unknown server grants no exemption.
    if (channel.isDM())
        return true;
    const GuildPtr guild = guildById(channel.guildId);
    return guild && (hasPermission(guild->permissions, Permission::manageMessages) ||
                     hasPermission(guild->permissions, Permission::manageChannels));
}

// Finds the later of two ends: the one noted from a server refusal and the one following from the
// user's newest loaded message. With 30 seconds of slow mode and an own message 12 seconds old,
// 18000 ms remain.
std::chrono::milliseconds AppState::slowmodeLeft(const Channel &channel) const
{
    using std::chrono::milliseconds;
    // Checked before anything else, so a stored end has no effect once slow mode is off or the
    // user becomes exempt.
    if (channel.slowmodeSeconds <= 0 || slowmodeExempt(channel))
        return milliseconds(0);
    std::optional<qint64> end;
    if (const auto it = m_slowmodeUntil.find(channel.id); it != m_slowmodeUntil.end())
        end = it->second;
    if (const ChannelMessagesPtr history = historyOf(channel.id); history && m_records.me()) {
        // Walks back from the end of the list and stops at the user's first message, since older
        // ones would end sooner.
        for (auto it = history->messages().crbegin(); it != history->messages().crend(); ++it) {
            if (it->author.id == m_records.me()->id) {
                const qint64 own =
                    it->createdAt.toMSecsSinceEpoch() + qint64(channel.slowmodeSeconds) * 1000;
                // value_or(own) makes the comparison harmless when no refusal was noted.
                end = std::max(end.value_or(own), own);
                break;
            }
        }
    }
    if (!end)
        return milliseconds(0);
    // An end already in the past gives 0, not a negative time, so old entries need no cleanup.
    return milliseconds(std::max<qint64>(0, *end - now()));
}

// Learns the remaining wait from the text of the server's refusal. Other errors are ignored.
void AppState::noteSlowmodeError(const Channel &channel, const ApiException &error)
{
    if (error.error() != QLatin1String("slowmode"))
        return;
    // Each part is optional but must stand at the end of the message. "1 мин 30 с" gives 90
    // seconds; missing groups convert to 0.
    static const QRegularExpression wait(
        QStringLiteral("(?:(\\d+) ч)?\\s*(?:(\\d+) мин)?\\s*(?:(\\d+) с)?\\s*$"));
    const QRegularExpressionMatch match = wait.match(error.message());
    qint64 seconds = 0;
    if (match.hasMatch()) {
        seconds = match.captured(1).toLongLong() * 3600 + match.captured(2).toLongLong() * 60 +
                  match.captured(3).toLongLong();
    }
    // The pattern can also match nothing but the end of the text. The channel's full interval is
    // then used, which may be longer than the real wait.
    if (seconds < 1)
        seconds = channel.slowmodeSeconds;
    m_slowmodeUntil[channel.id] = now() + seconds * 1000;
    notify();
}

// Pins and search -------------------------------------------------------------------------------

QCoro::Task<QList<Message>> AppState::pins(qint64 channelId)
{
    // An empty list in the cache still counts as known, so channels without pins are not asked
    // about again.
    if (std::optional<QList<Message>> known = m_histories.pinsOf(channelId))
        co_return *known;
    const SessionGuard guard(this);
    QList<Message> list = co_await SocialApi(*m_api).pins(channelId);
    // A late answer is not cached, but the caller still gets it.
    if (guard.live())
        m_histories.setPins(channelId, list);
    co_return list;
}

QCoro::Task<SearchPage> AppState::search(qint64 guildId, QString query, int offset)
{
    co_return co_await SocialApi(*m_api).search(guildId, query, offset);
}

// Lookups ---------------------------------------------------------------------------------------

QString AppState::memberName(qint64 userId, std::optional<qint64> guildId) const
{
    // The user's own name comes from the account record, whatever server is asked about.
    if (m_records.me() && m_records.me()->id == userId)
        return m_records.me()->displayName;
    const auto inGuild = [userId](const Guild &guild) -> const Member * {
        const auto it = guild.members.find(userId);
        return it == guild.members.end() ? nullptr : &it->second;
    };
    // With a server given, its member entry is tried, and the general user record is consulted
    // only without one. Both ways continue to conversations and friends when nothing is found.
    if (guildId) {
        if (const GuildPtr guild = guildById(*guildId)) {
            if (const Member *member = inGuild(*guild))
                return member->user.displayName;
        }
    } else if (const User *user = m_records.user(userId)) {
        return user->displayName;
    }
    for (const ChannelPtr &dm : dms()) {
        for (const Member &member : std::as_const(dm->dmMembers)) {
            if (member.user.id == userId)
                return member.user.displayName;
        }
    }
    for (const Friend &entry : friends()) {
        if (entry.user.id == userId)
            return entry.user.displayName;
    }
    return QStringLiteral("неизвестный");
}

Presence AppState::presenceOf(qint64 userId) const
{
    // The user's own presence comes from the chosen status, not from the presence table. A chosen
    // status wins over idleness, and "invisible" looks offline to the user too.
    if (m_records.me() && m_records.me()->id == userId) {
        if (m_records.myStatus() == QLatin1String("idle"))
            return Presence::idle;
        if (m_records.myStatus() == QLatin1String("dnd"))
            return Presence::dnd;
        if (m_records.myStatus() == QLatin1String("invisible"))
            return Presence::offline;
        return m_idle ? Presence::idle : Presence::online;
    }
    // Users with no known presence count as offline.
    return m_records.presences().value(userId, Presence::offline);
}

QList<GuildEmoji> AppState::customEmojis(std::optional<qint64> preferGuild) const
{
    QList<GuildEmoji> result;
    const GuildPtr preferred = preferGuild ? guildById(*preferGuild) : nullptr;
    if (preferred)
        result += preferred->emojis;
    for (const GuildPtr &guild : guilds()) {
        // Skips the preferred server, whose emoji are already at the front. If it is unknown,
        // preferred is null and no server is skipped.
        if (guild != preferred)
            result += guild->emojis;
    }
    return result;
}

std::optional<GuildEmoji> AppState::customEmojiByName(const QString &name,
                                                      std::optional<qint64> preferGuild) const
{
    // The first match wins, so the preferred server's emoji beats one of the same name elsewhere.
    // Case is ignored.
    for (const GuildEmoji &emoji : customEmojis(preferGuild)) {
        if (emoji.name.compare(name, Qt::CaseInsensitive) == 0)
            return emoji;
    }
    return std::nullopt;
}

ChannelPtr AppState::threadOf(const Message &message) const
{
    // The server's own record of the thread is preferred, as it is the shared instance. The copy
    // carried by the message is the fallback and may be null.
    if (const ChannelPtr channel = channelById(message.channelId); channel && !channel->isDM()) {
        if (const GuildPtr guild = guildById(channel->guildId)) {
            if (ChannelPtr thread = guild->threadForMessage(message.id))
                return thread;
        }
    }
    return message.thread;
}

} // namespace orvell
