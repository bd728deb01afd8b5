// The store's side of the session: applying the load, forgetting it at sign-out, idle and focus.
#include "state/app_state.h"

namespace orvell {

void AppState::sessionLoaded(SessionFlow::Loaded loaded)
{
    m_records.setMe(std::move(loaded.me));
    m_records.setMyStatus(loaded.status);
    m_records.setGuilds(std::move(loaded.guilds));
    m_records.markAll();
    replaceDms(std::move(loaded.conversations));
    replaceFriends(std::move(loaded.friends));
    m_navigation.selectAfterLoad();
    // The first screen shows the selected channel's history, read from its first page.
    if (const ChannelPtr open = selectedChannel())
        prepareOpening(*open);
}

void AppState::sessionReady()
{
    m_realtime->start();
    reportActivity();
}

void AppState::sessionChanged()
{
    m_records.markSession();
    notify();
}

void AppState::replaceDms(QList<Channel> conversations)
{
    QList<ChannelPtr> records;
    records.reserve(conversations.size());
    for (Channel &dm : conversations)
        records.append(std::make_shared<Channel>(std::move(dm)));
    m_records.setDms(std::move(records));
    // A call that emptied while the list was being fetched must stop ringing, and one that
    // started meanwhile must ring.
    m_alerts.recheckCalls();
}

void AppState::replaceFriends(QList<Friend> friends)
{
    m_records.setFriends(std::move(friends));
}

void AppState::sessionEnded()
{
    m_realtime->stop();
    m_idleTimer.stop();
    m_records.clear();
    m_navigation.clear();
    m_histories.clear();
    m_typing.clear();
    m_typingTimer.stop();
    m_flashClears.clear();
    m_flashTimer.stop();
    for (auto &[channelId, timer] : m_ackTimers) {
        // A due acknowledgement must not go out after sign-out, without a token.
        timer->stop();
        timer->deleteLater();
    }
    m_ackTimers.clear();
    m_alerts.reset();
    m_resyncRunning = false;
    m_resyncPending = false;
    m_idle = false;
    m_records.markAll();
    notify();
}

void AppState::sendIdle(bool idle)
{
    m_realtime->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("idle")},
                                 {QStringLiteral("idle"), idle}});
}

void AppState::reportActivity()
{
    if (m_idle) {
        m_idle = false;
        m_records.markSession();
        m_records.markUser(me() ? me()->id : 0);
        sendIdle(false);
        notify();
    }
    m_idleTimer.start();
}

void AppState::setWindowFocused(bool focused)
{
    if (focused == m_windowFocused)
        return;
    m_windowFocused = focused;
    m_records.markSession();
    if (!focused)
        return;
    reportActivity();
    if (ChannelPtr open = selectedChannel(); open && open->hasUnread())
        markRead(*open);
    notify();
}

} // namespace orvell
