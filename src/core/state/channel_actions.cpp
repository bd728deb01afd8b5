/*
 * Sends edits of channels, categories and threads to the service and keeps the local records in
 * step. Creating, renaming or deleting a channel or category only sends the request and touches no
 * record here. Muting and layout moves change the records first and send afterwards, and a refused
 * move reloads the server. Slow mode and thread edits wait for the answer and apply it only while
 * the session guard is not stale. Changed records are marked before the host is notified or a
 * thread is selected.
 */
#include "state/channel_actions.h"

#include "api/extension_apis.h"
#include "files/images.h"
#include "records/decode.h"
#include "state/app_state.h"
#include "state/record_store.h"
#include "state/session_guard.h"

#include <algorithm>

namespace orvell {

QCoro::Task<void> ChannelActions::createChannel(qint64 guildId, QString name, ChannelKind kind,
                                                std::optional<qint64> categoryId)
{
    co_await SocialApi(m_api).createChannelIn(guildId, name, kind, categoryId);
}

QCoro::Task<void> ChannelActions::renameChannel(qint64 channelId, QString name)
{
    co_await m_api.renameChannel(channelId, name);
}

QCoro::Task<void> ChannelActions::deleteChannel(qint64 channelId)
{
    co_await m_api.deleteChannel(channelId);
}

QCoro::Task<void> ChannelActions::setChannelMuted(qint64 channelId, bool muted)
{
    // Applied before the request so that the change shows at once; a channel that is not held
    // still has its setting sent.
    if (const ChannelPtr channel = m_state.channelById(channelId)) {
        channel->muted = muted;
        m_records.markChannel(channelId);
        m_host.notify();
    }
    co_await m_api.channelSettings(channelId, muted);
}

QCoro::Task<void> ChannelActions::setSlowmode(qint64 channelId, int seconds)
{
    // Made before the wait, so that the check after it covers the whole time the request was out.
    // A stale guard drops the answer without touching a record.
    const SessionGuard guard(&m_state);
    co_await ModerationApi(m_api).setSlowmode(channelId, seconds);
    if (guard.stale())
        co_return;
    // Looked up only after the wait, because the channel may have gone from the records meanwhile.
    if (const ChannelPtr channel = m_state.channelById(channelId))
        channel->slowmodeSeconds = seconds;
    m_records.markChannel(channelId);
    m_host.notify();
}

QCoro::Task<void> ChannelActions::createCategory(qint64 guildId, QString name)
{
    co_await SocialApi(m_api).createCategory(guildId, name);
}

QCoro::Task<void> ChannelActions::renameCategory(qint64 categoryId, QString name)
{
    co_await SocialApi(m_api).renameCategory(categoryId, name);
}

QCoro::Task<void> ChannelActions::deleteCategory(qint64 categoryId)
{
    co_await SocialApi(m_api).deleteCategory(categoryId);
}

QCoro::Task<void> ChannelActions::reloadAfterFailedMove(qint64 guildId)
{
    // Undoes the local move; a failure here leaves the next catch-up to correct it.
    co_await m_host.refreshGuild(guildId);
}

QCoro::Task<void> ChannelActions::moveCategory(qint64 guildId, qint64 categoryId, int index)
{
    const GuildPtr guild = m_state.guildById(guildId);
    // An unknown server or category ends the move quietly: nothing is sent and nothing is thrown.
    if (!guild || std::none_of(guild->categories.begin(), guild->categories.end(),
                               [categoryId](const Category &c) { return c.id == categoryId; }))
        co_return;
    QList<Category> categories = reorderCategories(guild->categories, categoryId, index);
    // The ids are gathered before the list is moved into the server record, after which
    // `categories` can no longer be read.
    QList<qint64> order;
    for (const Category &category : std::as_const(categories))
        order.append(category.id);
    guild->categories = std::move(categories);
    m_records.markChannelList(guildId);
    m_host.notify();
    // C++ does not allow co_await inside a catch block, so the exception is kept, the reload runs
    // after the block, and the caller still gets the refusal.
    std::exception_ptr failure;
    try {
        co_await SocialApi(m_api).updateLayout(guildId, order);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await reloadAfterFailedMove(guildId);
        std::rethrow_exception(failure);
    }
}

QList<Category> ChannelActions::reorderCategories(QList<Category> categories, qint64 categoryId,
                                                  int index)
{
    const auto it = std::find_if(categories.begin(), categories.end(),
                                 [categoryId](const Category &c) { return c.id == categoryId; });
    if (it == categories.end())
        return categories;
    // Copied out first, since erasing makes the iterator invalid.
    const Category moved = *it;
    categories.erase(it);
    // The index counts places in the list without the moved category. With A, B, C and A moved to
    // 1, the erase leaves B, C and the result is B, A, C; an index of 9 is clamped to 2, the end.
    categories.insert(std::clamp<qsizetype>(index, 0, categories.size()), moved);
    for (qsizetype i = 0; i < categories.size(); ++i)
        categories[i].position = int(i);
    return categories;
}

QList<LayoutChannel> ChannelActions::placeChannel(Guild &guild, const Channel &moved,
                                                  std::optional<qint64> categoryId, int index)
{
    // Voice channels and the others are numbered apart, so both sorts may have a position 0 in one
    // category.
    const bool voice = moved.kind == ChannelKind::voice;
    QList<ChannelPtr> siblings;
    for (const ChannelPtr &channel : guild.channelsIn(categoryId)) {
        if (channel->id != moved.id && (channel->kind == ChannelKind::voice) == voice)
            siblings.append(channel);
    }
    // Inserts the server's own shared record, so the moved channel must be held by `guild`: a null
    // here would be dereferenced in the loop below. moveChannel checks this first.
    siblings.insert(std::clamp<qsizetype>(index, 0, siblings.size()), guild.channel(moved.id));
    QList<LayoutChannel> body;
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        // Records and request get the same numbers. Placing 9 at index 1 among 7 and 8 gives 7
        // position 0, 9 position 1 and 8 position 2.
        siblings[i]->categoryId = categoryId;
        siblings[i]->position = int(i);
        body.append({siblings[i]->id, categoryId, int(i)});
    }
    return body;
}

QCoro::Task<void> ChannelActions::moveChannel(qint64 guildId, qint64 channelId,
                                              std::optional<qint64> categoryId, int index)
{
    const GuildPtr guild = m_state.guildById(guildId);
    const ChannelPtr channel = guild ? guild->channel(channelId) : nullptr;
    if (!channel)
        co_return;
    // This already rewrites the stored channels, so the marking and notifying come after it.
    const QList<LayoutChannel> body = placeChannel(*guild, *channel, categoryId, index);
    m_records.markChannelList(guildId);
    m_host.notify();
    std::exception_ptr failure;
    try {
        co_await SocialApi(m_api).updateLayout(guildId, std::nullopt, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await reloadAfterFailedMove(guildId);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<ChannelPtr> ChannelActions::createThread(qint64 channelId, QString name,
                                                     std::optional<qint64> starterMessageId)
{
    const SessionGuard guard(&m_state);
    Channel created = co_await ThreadsApi(m_api).createThread(channelId, name, starterMessageId);
    // Callers must expect a null pointer when the session ended during the request.
    if (guard.stale())
        co_return ChannelPtr();
    ChannelPtr thread = std::make_shared<Channel>(std::move(created));
    if (const GuildPtr guild = m_state.guildById(thread->guildId); guild && guild->channels) {
        // The thread may already be in the list, for instance through a realtime event that
        // overtook this answer; it is then updated instead of added twice.
        if (const ChannelPtr existing = guild->channel(thread->id)) {
            existing->applyThread(*thread);
            m_records.markChannel(existing->id);
            m_records.markChannelList(existing->guildId);
            thread = existing; // the stored instance, which screens hold
        } else {
            guild->channels->append(thread);
            m_records.reindexChannels(*guild);
        }
    }
    m_state.selectChannel(*thread);
    co_return thread;
}

QCoro::Task<void> ChannelActions::renameThread(qint64 threadId, QString name)
{
    const SessionGuard guard(&m_state);
    const Channel renamed = co_await ThreadsApi(m_api).renameThread(threadId, name);
    if (guard.stale())
        co_return;
    if (const ChannelPtr existing = m_state.channelById(renamed.id)) {
        existing->applyThread(renamed);
        m_records.markChannel(existing->id);
        m_records.markChannelList(existing->guildId);
    }
    m_host.notify();
}

} // namespace orvell
