// Servers, channels, threads, roles, expressions, friends, conversations and the account: the
// store's actions beyond messages, and the permission checks screens use to offer them.
#include "desktop/desktop.h"
#include "files/images.h"
#include "prefs/prefs.h"
#include "records/decode.h"
#include "state/app_state.h"

#include <QSet>
#include <algorithm>

namespace orvell {

// Sends the user's changes to the server and folds the answers into the shared records that
// screens read. Some methods only await a request and leave the records as they are, some write
// the answer in afterwards, and some change the record first and then restore, reload or keep it
// when the request fails. A SessionGuard is taken before a request whose answer will be stored,
// and if it turns stale the answer is dropped. The queries and permission checks at the end work
// from the records without asking the server.
GuildPtr AppState::upsertGuildDetail(const QJsonObject &detail)
{
    GuildPtr guild = guildById(field::integer(detail, "id"));
    // A known server is updated in place, so holders of its GuildPtr see the new detail. Replacing
    // the object would leave them with an outdated copy.
    if (guild) {
        guild->applyDetail(detail);
        detailApplied(*guild);
    } else {
        guild = std::make_shared<Guild>(Guild::decode(detail));
        m_records.addGuild(guild);
    }
    return guild;
}

// Servers ---------------------------------------------------------------------------------------

QCoro::Task<GuildPtr> AppState::createGuild(QString name, QString templateName)
{
    const SessionGuard guard(this);
    const QJsonObject detail = co_await m_api->createGuild(name, templateName);
    // The answer no longer belongs to this state, so nothing is stored or selected. Callers must
    // be ready for a null GuildPtr that is not an error.
    if (guard.stale())
        co_return GuildPtr();
    // Stored before selectGuild, which gets only an id and not the object. If the server entered
    // the records during the wait, the existing instance is updated and returned.
    GuildPtr guild = upsertGuildDetail(detail);
    notify();
    selectGuild(guild->id);
    co_return guild;
}

// Accepts a bare code or a whole link by taking what follows the last slash: " join/AbC1 " gives
// "AbC1". Without a slash lastIndexOf returns -1, so mid(0) keeps the whole text. A text ending in
// a slash gives an empty code, which joinGuild rejects.
QString AppState::inviteCode(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1).trimmed();
}

QCoro::Task<GuildPtr> AppState::joinGuild(QString inviteText, QList<qint64> roleIds,
                                          std::optional<qint64> startChannelId)
{
    const QString code = inviteCode(inviteText);
    // Rejected before any request, but with the exception type used for API errors, so a caller
    // can handle both in one place.
    if (code.isEmpty())
        throw ApiException(400, QStringLiteral("Введите код приглашения"));
    const SessionGuard guard(this);
    const QJsonObject detail = co_await m_api->joinByInvite(code, roleIds, startChannelId);
    if (guard.stale())
        co_return GuildPtr();
    GuildPtr guild = upsertGuildDetail(detail);
    notify();
    // The chosen start channel opens alone: selecting the server first would also open (and
    // mark read) the server's default channel, which the user never sees.
    const ChannelPtr start = startChannelId ? guild->channel(*startChannelId) : nullptr;
    if (start && start->isChat()) {
        selectChannel(*start);
    } else {
        // Reached with no start channel, with one that the returned detail does not contain, or
        // with one that is not a chat. Only the last case goes on to select the channel as well.
        selectGuild(guild->id);
        if (start)
            selectChannel(*start); // a voice channel: counted, nothing opens
    }
    co_return guild;
}

// The server is dropped locally only after the request succeeds. A failed request throws out of
// co_await, so loseGuild is not reached and the records stay as they were.
QCoro::Task<void> AppState::leaveGuild(qint64 guildId)
{
    const SessionGuard guard(this);
    co_await m_api->leaveGuild(guildId);
    if (!guard.stale())
        loseGuild(guildId);
}

QCoro::Task<void> AppState::deleteGuild(qint64 guildId)
{
    const SessionGuard guard(this);
    co_await m_api->deleteGuild(guildId);
    if (!guard.stale())
        loseGuild(guildId);
}

// Sends the new name and nothing else. The local record is not touched here, so code after the
// await must not expect guild->name to have changed.
QCoro::Task<void> AppState::renameGuild(qint64 guildId, QString name)
{
    co_await m_api->updateGuild(guildId, name);
}

QCoro::Task<void> AppState::updateGuildWelcome(qint64 guildId, QString text)
{
    // The arguments are positional: both nullopt values leave name and icon out of the change, and
    // false means the icon is not being removed.
    co_await m_api->updateGuild(guildId, std::nullopt, std::nullopt, false, text);
}

// Missing bytes mean "remove the icon", sent as the true flag. An array that is present but empty
// is not a removal and goes on to prepareSquareImage like any other image.
QCoro::Task<void> AppState::setGuildIcon(qint64 guildId, QString fileName,
                                         std::optional<QByteArray> bytes)
{
    if (!bytes) {
        co_await m_api->updateGuild(guildId, std::nullopt, std::nullopt, true);
        co_return;
    }
    auto [name, square] = prepareSquareImage(fileName, *bytes);
    // The upload has to finish first, because the update refers to the image by the id it returns.
    // If the upload throws, the server's icon is left as it was.
    const Attachment icon = co_await m_api->upload(name, square, QStringLiteral("guild_icon"));
    co_await m_api->updateGuild(guildId, std::nullopt, icon.id);
}

QCoro::Task<void> AppState::setGuildMuted(qint64 guildId, bool muted)
{
    // The flag changes before the request so that screens react at once. For a server missing from
    // the records this step is skipped, yet the request is still sent.
    if (const GuildPtr guild = guildById(guildId)) {
        guild->muted = muted;
        m_records.markGuild(guildId);
        notify();
    }
    // Kept on failure: the next catch-up corrects it.
    co_await m_api->guildSettings(guildId, muted);
}

// Shows the new level at once and takes it back if the request fails, unlike setGuildMuted, which
// keeps the local value.
QCoro::Task<void> AppState::setGuildNotify(qint64 guildId, NotifyLevel level)
{
    const GuildPtr guild = guildById(guildId);
    // Empty when the server is not in the records. The catch block then has nothing to restore and
    // only passes the error on.
    const std::optional<NotifyLevel> old = guild ? std::optional(guild->notify) : std::nullopt;
    if (guild) {
        guild->notify = level;
        m_records.markGuild(guildId);
        notify();
    }
    const SessionGuard guard(this);
    try {
        co_await m_api->guildSettings(guildId, std::nullopt, level);
    } catch (...) {
        if (!guard.stale() && old) {
            // Looked up again instead of reusing guild, since the server may have been removed or
            // replaced in the records during the wait.
            if (const GuildPtr current = guildById(guildId))
                current->notify = *old;
            m_records.markGuild(guildId);
            notify();
        }
        // Rethrown even after the level is restored, so the caller can still report the failure.
        throw;
    }
}

// Hands the server's answer to the caller as raw JSON and stores none of it.
QCoro::Task<QJsonValue> AppState::regenerateInvite(qint64 guildId, int expiresInHours, int maxUses)
{
    co_return co_await m_api->regenerateInvite(guildId, expiresInHours, maxUses);
}

// Channels, categories and threads ---------------------------------------------------------------

QCoro::Task<void> AppState::createChannel(qint64 guildId, QString name, ChannelKind kind,
                                          std::optional<qint64> categoryId)
{
    // The SocialApi temporary lives until the full co_await expression ends, across the
    // suspension, so it outlasts the request. The same holds for the other API wrappers built in
    // this way.
    co_await SocialApi(*m_api).createChannelIn(guildId, name, kind, categoryId);
}

QCoro::Task<void> AppState::renameChannel(qint64 channelId, QString name)
{
    co_await m_api->renameChannel(channelId, name);
}

QCoro::Task<void> AppState::deleteChannel(qint64 channelId)
{
    co_await m_api->deleteChannel(channelId);
}

QCoro::Task<void> AppState::setChannelMuted(qint64 channelId, bool muted)
{
    if (const ChannelPtr channel = channelById(channelId)) {
        channel->muted = muted;
        m_records.markChannel(channelId);
        notify();
    }
    // Nothing catches a failure here: it reaches the caller while the local flag keeps the new
    // value, as in setGuildMuted.
    co_await m_api->channelSettings(channelId, muted);
}

// Works the other way round from the mute switches: the record changes only once the server has
// accepted the value. slowmodeLeft counts with this field, so a refused value must not get into
// it.
QCoro::Task<void> AppState::setSlowmode(qint64 channelId, int seconds)
{
    const SessionGuard guard(this);
    co_await ModerationApi(*m_api).setSlowmode(channelId, seconds);
    if (guard.stale())
        co_return;
    // The channel is looked up only after the wait, because it may have been deleted meanwhile.
    if (const ChannelPtr channel = channelById(channelId))
        channel->slowmodeSeconds = seconds;
    m_records.markChannel(channelId);
    notify();
}

QCoro::Task<void> AppState::createCategory(qint64 guildId, QString name)
{
    co_await SocialApi(*m_api).createCategory(guildId, name);
}

QCoro::Task<void> AppState::renameCategory(qint64 categoryId, QString name)
{
    co_await SocialApi(*m_api).renameCategory(categoryId, name);
}

QCoro::Task<void> AppState::deleteCategory(qint64 categoryId)
{
    co_await SocialApi(*m_api).deleteCategory(categoryId);
}

QCoro::Task<void> AppState::reloadAfterFailedMove(qint64 guildId)
{
    // Undoes the local move; a failure here leaves the next catch-up to correct it.
    co_await refreshGuild(guildId);
}

// Moves the category locally, shows the result, then sends the new order. When the server refuses,
// the local order is replaced by reloading the server's detail instead of being reversed by hand,
// since other changes may have arrived in between.
QCoro::Task<void> AppState::moveCategory(qint64 guildId, qint64 categoryId, int index)
{
    const GuildPtr guild = guildById(guildId);
    // An unknown server or category ends the call quietly, with no request and no error.
    if (!guild || std::none_of(guild->categories.begin(), guild->categories.end(),
                               [categoryId](const Category &c) { return c.id == categoryId; }))
        co_return;
    QList<Category> categories = reorderCategories(guild->categories, categoryId, index);
    // The request carries the ids of all categories in their new order, not just the one that
    // moved.
    QList<qint64> order;
    for (const Category &category : std::as_const(categories))
        order.append(category.id);
    guild->categories = std::move(categories);
    m_records.markChannelList(guildId);
    notify();
    // C++ does not allow co_await inside a catch block, so the exception is kept here and the
    // reload runs after the block has ended.
    std::exception_ptr failure;
    try {
        co_await SocialApi(*m_api).updateLayout(guildId, order);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The reload comes before the rethrow, so the records are refreshed by the time the caller
        // learns of the failure.
        co_await reloadAfterFailedMove(guildId);
        std::rethrow_exception(failure);
    }
}

// Works on its own copy and returns it; an unknown id gives the list back unchanged. The index
// counts places after the moved entry is taken out: moving A to 2 in A, B, C, D first leaves B, C,
// D and then gives B, C, A, D.
QList<Category> AppState::reorderCategories(QList<Category> categories, qint64 categoryId,
                                            int index)
{
    const auto it = std::find_if(categories.begin(), categories.end(),
                                 [categoryId](const Category &c) { return c.id == categoryId; });
    if (it == categories.end())
        return categories;
    // Copied before the erase, which invalidates the iterator.
    const Category moved = *it;
    categories.erase(it);
    // Clamped against the shortened list, so with three entries left -1 becomes 0 and 99 becomes
    // 3, the end.
    categories.insert(std::clamp<qsizetype>(index, 0, categories.size()), moved);
    // Positions are renumbered from 0 without gaps, so they agree with the list order.
    for (qsizetype i = 0; i < categories.size(); ++i)
        categories[i].position = int(i);
    return categories;
}

// Changes the stored channels and returns the same placement as a request body, so the two cannot
// differ. Only the target group is renumbered; channels left behind in the old category keep their
// positions. Moving c to 0 among a, b, c gives c 0, a 1, b 2.
QList<LayoutChannel> AppState::placeChannel(Guild &guild, const Channel &moved,
                                            std::optional<qint64> categoryId, int index)
{
    // Voice channels are ordered apart from all other kinds, so index counts only channels of the
    // moved one's group.
    const bool voice = moved.kind == ChannelKind::voice;
    QList<ChannelPtr> siblings;
    for (const ChannelPtr &channel : guild.channelsIn(categoryId)) {
        // The moved channel is left out so that index refers to the others, even when it stays in
        // the same category.
        if (channel->id != moved.id && (channel->kind == ChannelKind::voice) == voice)
            siblings.append(channel);
    }
    // The list needs the shared pointer, which moved cannot give as a plain reference. It is
    // fetched by id, so the channel must belong to this guild, as moveChannel has checked.
    siblings.insert(std::clamp<qsizetype>(index, 0, siblings.size()), guild.channel(moved.id));
    QList<LayoutChannel> body;
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        siblings[i]->categoryId = categoryId;
        siblings[i]->position = int(i);
        body.append({siblings[i]->id, categoryId, int(i)});
    }
    return body;
}

QCoro::Task<void> AppState::moveChannel(qint64 guildId, qint64 channelId,
                                        std::optional<qint64> categoryId, int index)
{
    const GuildPtr guild = guildById(guildId);
    const ChannelPtr channel = guild ? guild->channel(channelId) : nullptr;
    if (!channel)
        co_return;
    // The records are already changed when this returns; the request below only tells the server
    // about it.
    const QList<LayoutChannel> body = placeChannel(*guild, *channel, categoryId, index);
    m_records.markChannelList(guildId);
    notify();
    std::exception_ptr failure;
    try {
        // No category order is sent, so this request places channels only. moveCategory does the
        // reverse.
        co_await SocialApi(*m_api).updateLayout(guildId, std::nullopt, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await reloadAfterFailedMove(guildId);
        std::rethrow_exception(failure);
    }
}

// Creates the thread on the server, merges it into the server's channel list and opens it. When
// that list is not loaded, the thread is still opened and returned but not added to any list here.
QCoro::Task<ChannelPtr> AppState::createThread(qint64 channelId, QString name,
                                               std::optional<qint64> starterMessageId)
{
    const SessionGuard guard(this);
    Channel created = co_await ThreadsApi(*m_api).createThread(channelId, name, starterMessageId);
    if (guard.stale())
        co_return ChannelPtr();
    ChannelPtr thread = std::make_shared<Channel>(std::move(created));
    if (const GuildPtr guild = guildById(thread->guildId); guild && guild->channels) {
        // The thread may have reached the records while the answer was on its way. Appending it
        // again would list it twice.
        if (const ChannelPtr existing = guild->channel(thread->id)) {
            existing->applyThread(*thread);
            m_records.markChannel(existing->id);
            m_records.markChannelList(existing->guildId);
            thread = existing; // the stored instance, which screens hold
        } else {
            guild->channels->append(thread);
            // The append went straight into the guild's list, past m_records, so the index has to
            // be brought up to date.
            m_records.reindexChannels(*guild);
        }
    }
    selectChannel(*thread);
    co_return thread;
}

QCoro::Task<void> AppState::renameThread(qint64 threadId, QString name)
{
    const SessionGuard guard(this);
    const Channel renamed = co_await ThreadsApi(*m_api).renameThread(threadId, name);
    if (guard.stale())
        co_return;
    // A thread missing from the records is not added here; only a stored one takes the new name.
    if (const ChannelPtr existing = channelById(renamed.id)) {
        existing->applyThread(renamed);
        m_records.markChannel(existing->id);
        m_records.markChannelList(existing->guildId);
    }
    notify();
}

// Roles and members -----------------------------------------------------------------------------

QCoro::Task<Role> AppState::createRole(qint64 guildId, QJsonObject fields)
{
    // The new role goes to the caller only and is not added to the server's record here.
    co_return co_await SocialApi(*m_api).createRole(guildId, fields);
}

QCoro::Task<void> AppState::updateRole(qint64 roleId, QJsonObject fields)
{
    co_await SocialApi(*m_api).updateRole(roleId, fields);
}

QCoro::Task<void> AppState::deleteRole(qint64 roleId)
{
    co_await SocialApi(*m_api).deleteRole(roleId);
}

QCoro::Task<void> AppState::setMemberRole(qint64 roleId, qint64 userId, bool has)
{
    co_await SocialApi(*m_api).setMemberRole(roleId, userId, has);
}

QCoro::Task<void> AppState::kick(qint64 guildId, qint64 userId)
{
    co_await SocialApi(*m_api).kick(guildId, userId);
}

QCoro::Task<void> AppState::ban(qint64 guildId, qint64 userId)
{
    co_await SocialApi(*m_api).ban(guildId, userId);
}

QCoro::Task<QList<AuditEntry>> AppState::auditLog(qint64 guildId, QString action,
                                                  std::optional<qint64> before)
{
    // Nothing is cached, so each call asks the server again.
    co_return co_await ModerationApi(*m_api).audit(guildId, action, before);
}

// Custom emoji, stickers and sounds --------------------------------------------------------------

QCoro::Task<void> AppState::addEmoji(qint64 guildId, QString name, QString fileName,
                                     QByteArray bytes)
{
    // The file is uploaded first because the emoji is created from its id; a failed upload throws
    // before createEmoji. The bytes go up as given, without the squaring that icons and avatars
    // get. Stickers and sounds follow the same two steps.
    const Attachment file = co_await m_api->upload(fileName, bytes, QStringLiteral("emoji"));
    co_await EmojiApi(*m_api).createEmoji(guildId, name, file.id);
}

QCoro::Task<void> AppState::renameEmoji(qint64 emojiId, QString name)
{
    co_await EmojiApi(*m_api).renameEmoji(emojiId, name);
}

QCoro::Task<void> AppState::deleteEmoji(qint64 emojiId)
{
    co_await EmojiApi(*m_api).deleteEmoji(emojiId);
}

QCoro::Task<void> AppState::addSticker(qint64 guildId, QString name, QString fileName,
                                       QByteArray bytes)
{
    const Attachment file = co_await m_api->upload(fileName, bytes, QStringLiteral("sticker"));
    co_await EmojiApi(*m_api).createSticker(guildId, name, file.id);
}

QCoro::Task<void> AppState::deleteSticker(qint64 stickerId)
{
    co_await EmojiApi(*m_api).deleteSticker(stickerId);
}

QCoro::Task<void> AppState::addSound(qint64 guildId, QString name, std::optional<QString> emoji,
                                     QString fileName, QByteArray bytes)
{
    const Attachment file = co_await m_api->upload(fileName, bytes, QStringLiteral("sound"));
    co_await ModerationApi(*m_api).createSound(guildId, name, emoji, file.id);
}

QCoro::Task<void> AppState::deleteSound(qint64 soundId)
{
    co_await ModerationApi(*m_api).deleteSound(soundId);
}

QCoro::Task<void> AppState::playSound(qint64 soundId)
{
    // Sends the request only; nothing is played locally from here.
    co_await ModerationApi(*m_api).playSound(soundId);
}

// Friends and conversations ---------------------------------------------------------------------

QCoro::Task<void> AppState::addFriend(QString username)
{
    co_await SocialApi(*m_api).addFriend(username);
}

QCoro::Task<void> AppState::addFriendById(qint64 userId)
{
    // Uses the same API call as addFriend, with the name left empty and the id given in its place.
    co_await SocialApi(*m_api).addFriend(std::nullopt, userId);
}

QCoro::Task<void> AppState::acceptFriend(qint64 userId)
{
    co_await SocialApi(*m_api).acceptFriend(userId);
}

QCoro::Task<void> AppState::removeFriend(qint64 userId)
{
    co_await SocialApi(*m_api).removeFriend(userId);
}

QCoro::Task<ChannelPtr> AppState::openDM(QList<qint64> userIds)
{
    const SessionGuard guard(this);
    Channel conversation = co_await SocialApi(*m_api).openDM(userIds);
    if (guard.stale())
        co_return ChannelPtr();
    // Copied now because the next line moves the conversation away.
    const qint64 id = conversation.id;
    upsertDm(std::move(conversation));
    selectDM(id);
    // Returns the stored instance rather than the decoded answer, so the caller shares the object
    // the rest of the store works with.
    co_return dmById(id);
}

QCoro::Task<void> AppState::addGroupMember(qint64 conversationId, qint64 userId)
{
    co_await SocialApi(*m_api).addGroupMember(conversationId, userId);
}

QCoro::Task<void> AppState::renameGroup(qint64 conversationId, QString name)
{
    co_await SocialApi(*m_api).renameGroup(conversationId, name);
}

QCoro::Task<void> AppState::leaveGroup(qint64 conversationId)
{
    const SessionGuard guard(this);
    co_await SocialApi(*m_api).leaveGroup(conversationId);
    // The conversation disappears locally only after the server has confirmed. After a failure it
    // stays in the list.
    if (!guard.stale())
        removeDm(conversationId);
}

// Status, profile and account -------------------------------------------------------------------

QCoro::Task<void> AppState::setMyStatus(QString status)
{
    // Kept for the catch block. The new status is set before the request, and presenceOf reads it,
    // so the user's own presence changes at once.
    const QString old = m_records.myStatus();
    m_records.setMyStatus(status);
    notify();
    const SessionGuard guard(this);
    try {
        User me = co_await SocialApi(*m_api).setStatus(status);
        if (guard.stale())
            co_return;
        m_records.updateUser(me);
        notify();
    } catch (...) {
        // With a stale guard the old status is not put back, because it would overwrite a state it
        // does not belong to.
        if (!guard.stale()) {
            m_records.setMyStatus(old);
            notify();
        }
        throw;
    }
}

QCoro::Task<void> AppState::setCustomStatus(std::optional<QString> text)
{
    // Blank text counts as no text, and the last argument then asks for removal. " busy " is sent
    // as "busy" with false; spaces alone are sent as nullopt with true. The first nullopt leaves
    // the ordinary status out of the request.
    std::optional<QString> custom;
    if (text && !text->trimmed().isEmpty())
        custom = text->trimmed();
    const SessionGuard guard(this);
    User me = co_await SocialApi(*m_api).setStatus(std::nullopt, custom, !custom);
    if (guard.stale())
        co_return;
    m_records.updateUser(me);
    notify();
}

QCoro::Task<void> AppState::updateProfile(std::optional<QString> displayName,
                                          std::optional<int> avatarColor)
{
    const SessionGuard guard(this);
    User me = co_await m_api->updateMe(displayName, avatarColor);
    if (guard.stale())
        co_return;
    // The record takes the user from the server's answer, not the arguments, so any adjustment
    // made there is kept.
    m_records.updateUser(me);
    notify();
}

// Missing bytes remove the avatar; otherwise the image is squared, uploaded and assigned by id, as
// in setGuildIcon. Both paths end with the server's User, which the shared code below stores.
QCoro::Task<void> AppState::setAvatar(QString fileName, std::optional<QByteArray> bytes)
{
    const SessionGuard guard(this);
    User me;
    if (!bytes) {
        me = co_await m_api->updateMe(std::nullopt, std::nullopt, std::nullopt, true);
    } else {
        auto [name, square] = prepareSquareImage(fileName, *bytes);
        const Attachment avatar = co_await m_api->upload(name, square, QStringLiteral("avatar"));
        me = co_await m_api->updateMe(std::nullopt, std::nullopt, avatar.id);
    }
    if (guard.stale())
        co_return;
    m_records.updateUser(me);
    notify();
}

QCoro::Task<void> AppState::changePassword(QString current, QString replacement)
{
    const SessionGuard guard(this);
    const std::optional<QString> token =
        co_await SocialApi(*m_api).changePassword(current, replacement);
    // Without a token in the answer the current one stays in use. A token from a stale call must
    // not replace the one now set.
    if (guard.stale() || !token)
        co_return;
    setToken(*token);
}

// Queries ---------------------------------------------------------------------------------------

std::optional<Friend> AppState::friendship(qint64 userId) const
{
    // The status is not checked, so pending requests are found too. Callers that need an accepted
    // friend must look at status themselves.
    for (const Friend &entry : friends()) {
        if (entry.user.id == userId)
            return entry;
    }
    return std::nullopt;
}

int AppState::pendingFriendRequests() const
{
    // The iterators come from two calls, so friends() must return the same list both times, not a
    // copy.
    return int(std::count_if(friends().begin(), friends().end(), [](const Friend &f) {
        return f.status == QLatin1String("incoming");
    }));
}

// Gathers accepted friends and then the members of all servers, once per user id, sorted by
// display name without regard to case.
QList<User> AppState::contacts() const
{
    QList<User> result;
    QSet<qint64> seen;
    // Marking the user's own id as seen keeps them out of their own contacts.
    if (m_records.me())
        seen.insert(m_records.me()->id);
    const auto add = [&](const User &user) {
        if (!seen.contains(user.id)) {
            seen.insert(user.id);
            result.append(user);
        }
    };
    // Friends go first, so for someone who is also a server member the friend entry's User is kept
    // and the member's is skipped.
    for (const Friend &entry : friends()) {
        if (entry.status == QLatin1String("friend"))
            add(entry.user);
    }
    for (const GuildPtr &guild : guilds()) {
        for (const auto &[userId, member] : guild->members)
            add(member.user);
    }
    // The sort is stable, so equal names keep the order in which they were gathered, friends
    // before members.
    std::stable_sort(result.begin(), result.end(), [](const User &a, const User &b) {
        return a.displayName.compare(b.displayName, Qt::CaseInsensitive) < 0;
    });
    return result;
}

QList<ChannelPtr> AppState::forwardTargets() const
{
    QList<ChannelPtr> targets;
    for (const GuildPtr &guild : guilds()) {
        // Channels are optional; a server whose list is not loaded offers no targets.
        if (!guild->channels)
            continue;
        for (const ChannelPtr &channel : *guild->channels) {
            if (channel->kind == ChannelKind::text || channel->kind == ChannelKind::thread)
                targets.append(channel);
        }
    }
    targets += dms();
    return targets;
}

bool AppState::canModerate(const Channel &channel) const
{
    // Conversations have no server permissions to ask for, so nobody moderates them. A server
    // missing from the records also gives false.
    if (channel.isDM())
        return false;
    const GuildPtr guild = guildById(channel.guildId);
    return guild && hasPermission(guild->permissions, Permission::manageMessages);
}

bool AppState::canPin(const Channel &channel) const
{
    // Everyone in a conversation may pin, which is why DMs are let through before canModerate
    // refuses them.
    return channel.isDM() || canModerate(channel);
}

// A thread's creator may edit it without any permission. Others need manageChannels, not the
// manageMessages that canModerate asks for.
bool AppState::canEditThread(const Channel &thread) const
{
    if (m_records.me() && thread.creatorId == m_records.me()->id)
        return true;
    const GuildPtr guild = guildById(thread.guildId);
    return guild && hasPermission(guild->permissions, Permission::manageChannels);
}

} // namespace orvell
