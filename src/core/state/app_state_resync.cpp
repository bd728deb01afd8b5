// Catching up after the realtime connection (re)opens: events may have been missed, so the
// mirror is reloaded from REST and the open channel's newest page is merged.
#include "detach.h"
#include "log_text.h"
#include "state/app_state.h"

#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcResync, "orvell.resync")

namespace orvell {

QCoro::Task<void> AppState::resync()
{
    // A "hello" during a pass asks for exactly one more pass, however many arrive.
    if (m_resyncRunning) {
        m_resyncPending = true;
        co_return;
    }
    m_resyncRunning = true;
    const SessionGuard guard(this);
    do {
        m_resyncPending = false;
        try {
            co_await resyncPass();
        } catch (const std::exception &error) {
            qCWarning(lcResync).noquote()
                << "pass failed:" << logText(QString::fromUtf8(error.what()));
        }
        // Sign-out resets the flags itself; a destroyed store is not touched.
        if (guard.stale())
            co_return;
    } while (m_resyncPending && phase() == AppPhase::ready);
    m_resyncRunning = false;
}

QCoro::Task<void> AppState::resyncPass()
{
    const SessionGuard guard(this);
    try {
        const auto details = co_await SessionFlow::loadGuildDetails(*m_api);
        if (guard.stale())
            co_return;
        // Every detail is decoded before any record changes, so that one malformed server
        // cannot leave the mirror half old, half new. That server keeps its record as it was
        // (a new one waits for the next pass).
        struct Update {
            GuildPtr live; // the same record where there is one, so screens holding it stay valid
            std::optional<Guild> next;
        };
        std::vector<Update> updates;
        updates.reserve(static_cast<size_t>(details.size()));
        for (const auto &[listed, detail] : details) {
            GuildPtr live = guildById(listed.id);
            std::optional<Guild> next = SessionFlow::withDetail(live ? *live : listed, detail);
            if (live || next)
                updates.push_back({std::move(live), std::move(next)});
        }
        QList<GuildPtr> fresh;
        fresh.reserve(static_cast<qsizetype>(updates.size()));
        QSet<qint64> freshIds;
        for (Update &update : updates) {
            GuildPtr guild = std::move(update.live);
            if (!guild)
                guild = std::make_shared<Guild>(std::move(*update.next));
            else if (update.next)
                *guild = std::move(*update.next);
            fresh.append(guild);
            freshIds.insert(guild->id);
        }
        const QList<GuildPtr> old = guilds();
        m_records.setGuilds(fresh);
        m_records.markAll();
        for (const GuildPtr &guild : old) {
            if (!freshIds.contains(guild->id))
                forgetGuildData(*guild);
        }
        // The open channel may be gone with its server or its channel list.
        openSelectedIfMoved();

        auto dmsLoad = m_api->dms();
        auto friendsLoad = m_api->friends();
        QList<Channel> dms = co_await dmsLoad;
        QList<Friend> friends = co_await friendsLoad;
        if (guard.stale())
            co_return;
        replaceDms(std::move(dms));
        replaceFriends(std::move(friends));
        openSelectedIfMoved();
        // The service forgets the idle flag with the connection.
        if (m_idle)
            sendIdle(true);
        notify();
        if (m_voiceAnnounce)
            m_voiceAnnounce();

        const ChannelPtr before = selectedChannel();
        const std::optional<qint64> beforeId = before ? std::optional(before->id) : std::nullopt;
        if (beforeId) {
            co_await refreshNewestPage(*beforeId);
            if (guard.stale())
                co_return;
            if (const ChannelPtr open = channelById(*beforeId); open && isViewing(*open))
                markRead(*open);
        }
        const ChannelPtr after = selectedChannel();
        m_histories.keepOnly([&](qint64 channelId) {
            return channelId == beforeId || (after && channelId == after->id);
        });
        notify();
    } catch (const ApiException &error) {
        if (guard.stale())
            co_return;
        if (error.statusCode() == 401) {
            logout();
            co_return;
        }
        qCInfo(lcResync).noquote() << "pass ended:" << logText(error.message());
    } catch (const std::exception &error) {
        qCWarning(lcResync).noquote() << "pass ended:" << logText(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> AppState::refreshNewestPage(qint64 channelId)
{
    {
        const ChannelMessagesPtr history = historyOf(channelId);
        if (!history || !history->loaded())
            co_return;
    }
    const SessionGuard guard(this);
    QList<Message> page;
    try {
        page = co_await m_api->messages(channelId);
    } catch (const std::exception &error) {
        qCInfo(lcResync).noquote() << "newest page of" << channelId
                                   << "not loaded:" << logText(QString::fromUtf8(error.what()));
        co_return;
    }
    if (guard.stale())
        co_return;
    // Looked up again: the history may have been dropped while the page was on its way.
    const ChannelMessagesPtr history = historyOf(channelId);
    if (!history)
        co_return;
    if (!page.isEmpty()) {
        qint64 oldest = page.first().id;
        QSet<qint64> onPage;
        for (const Message &message : std::as_const(page)) {
            oldest = std::min(oldest, message.id);
            onPage.insert(message.id);
        }
        const std::optional<qint64> newest = history->newestId();
        if (newest && *newest < oldest) {
            // Too much was missed to stitch: start over from this page.
            history->setHasMore(page.size() == kPageSize);
            history->reset(std::move(page));
        } else {
            // Deleted while the connection was down.
            history->removeWhere([&](const Message &message) {
                return message.id >= oldest && !onPage.contains(message.id);
            });
            history->upsertAll(std::move(page));
        }
    }
    notify();
}

QCoro::Task<void> AppState::refreshGuild(qint64 guildId)
{
    const SessionGuard guard(this);
    try {
        // A change to this server applied while the detail was on its way (a member given a
        // role, say) is newer than the detail and would be undone by it: ask again, a few times
        // at most. Changes elsewhere (typing, presence, other servers) do not count.
        QJsonObject detail;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const quint64 changesBefore = m_records.guildSerial(guildId);
            detail = co_await m_api->guild(guildId);
            if (guard.stale())
                co_return;
            if (m_records.guildSerial(guildId) == changesBefore)
                break;
        }
        if (const GuildPtr guild = guildById(guildId)) {
            guild->applyDetail(detail);
            detailApplied(*guild);
            openSelectedIfMoved();
            notify();
        }
    } catch (const std::exception &error) {
        qCInfo(lcResync).noquote()
            << "server" << guildId << "not refreshed:" << logText(QString::fromUtf8(error.what()));
    }
}

} // namespace orvell
