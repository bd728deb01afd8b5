// The session: start, sign-in and registration, the bootstrap, sign-out, idle and focus.
#include "detach.h"
#include "log_text.h"
#include "prefs/prefs.h"
#include "records/decode.h"
#include "state/app_state.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcSession, "orvell.session")

namespace orvell {

QString AppState::normaliseServer(const QString &text)
{
    QString server = text.trimmed();
    while (server.endsWith(u'/'))
        server.chop(1);
    if (server.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return QStringLiteral("http://") + server.mid(7);
    if (server.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return QStringLiteral("https://") + server.mid(8);
    return QStringLiteral("https://") + server;
}

void AppState::applyServerText(const QString &text)
{
    const QString server = normaliseServer(text);
    m_api->setBaseUrl(server);
    m_prefs.setServerUrl(server);
}

QCoro::Task<void> AppState::start()
{
    const std::optional<QString> token = m_prefs.token();
    if (!token) {
        m_phase = AppPhase::loggedOut;
        m_records.markSession();
        notify();
        co_return;
    }
    m_api->setToken(token);
    co_await bootstrap();
}

QCoro::Task<void> AppState::retryBootstrap()
{
    co_await bootstrap();
}

QCoro::Task<void> AppState::login(QString serverText, QString username, QString password)
{
    applyServerText(serverText);
    const SessionGuard guard(this);
    auto [token, user] = co_await m_api->login(username, password);
    if (guard.stale())
        co_return;
    co_await authenticate(std::move(token), std::move(user));
}

QCoro::Task<void> AppState::registerAccount(QString serverText, QString username, QString password,
                                            QString displayName)
{
    applyServerText(serverText);
    const SessionGuard guard(this);
    auto [token, user] = co_await m_api->registerAccount(username, password, displayName);
    if (guard.stale())
        co_return;
    co_await authenticate(std::move(token), std::move(user));
}

QCoro::Task<void> AppState::authenticate(QString token, User user)
{
    setToken(token);
    m_records.setMe(std::move(user));
    co_await bootstrap();
}

QCoro::Task<QList<std::pair<Guild, QJsonValue>>> AppState::loadGuildDetails()
{
    const QList<Guild> listed = co_await m_api->guilds();
    // Every detail at once; awaited in the service's order.
    std::vector<QCoro::Task<QJsonObject>> details;
    details.reserve(listed.size());
    for (const Guild &guild : listed)
        details.push_back(m_api->guild(guild.id));
    QList<std::pair<Guild, QJsonValue>> result;
    result.reserve(listed.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        QJsonValue detail;
        try {
            detail = co_await details[static_cast<size_t>(i)];
        } catch (const DecodeError &) {
            // Not an object: withDetail() rejects it like any other malformed detail.
        }
        result.append({listed[i], detail});
    }
    co_return result;
}

std::optional<Guild> AppState::withDetail(Guild guild, const QJsonValue &detail)
{
    try {
        guild.applyDetail(detail);
    } catch (const DecodeError &error) {
        qCWarning(lcSession).noquote()
            << "server" << guild.id
            << "detail malformed, not applied:" << logText(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    return guild;
}

QCoro::Task<void> AppState::bootstrap()
{
    const SessionGuard guard(this);

    m_phase = AppPhase::loading;
    m_loadError.reset();
    m_records.markSession();
    notify();
    try {
        // One request gives both the user and the chosen status.
        const QJsonValue meAnswer = co_await m_api->send("GET", QStringLiteral("/api/me"));
        if (guard.stale())
            co_return;
        User me = User::decode(meAnswer);
        const QJsonValue status = meAnswer.toObject().value(QLatin1String("status"));

        auto guildsLoad = loadGuildDetails();
        auto dmsLoad = m_api->dms();
        auto friendsLoad = m_api->friends();
        const auto details = co_await guildsLoad;
        QList<Channel> dms = co_await dmsLoad;
        QList<Friend> friends = co_await friendsLoad;
        if (guard.stale())
            co_return;
        QList<GuildPtr> guilds;
        guilds.reserve(details.size());
        for (const auto &[listed, detail] : details) {
            // One malformed server is left out rather than keeping the user from every other.
            if (std::optional<Guild> guild = withDetail(listed, detail))
                guilds.append(std::make_shared<Guild>(std::move(*guild)));
        }

        // Everything arrived: only now does the mirror change, in one batch.
        m_records.setMe(std::move(me));
        m_records.setMyStatus(status.isString() ? status.toString() : QStringLiteral("online"));
        m_records.setGuilds(std::move(guilds));
        m_records.markAll();
        replaceDms(std::move(dms));
        replaceFriends(std::move(friends));
        selectAfterLoad();
        // The first screen shows the selected channel's history, read from its first page.
        if (const ChannelPtr open = selectedChannel())
            prepareOpening(*open);

        m_phase = AppPhase::ready;
        m_realtime->start();
        reportActivity();
    } catch (const ApiException &error) {
        if (guard.stale())
            co_return;
        if (error.statusCode() == 401) {
            logout();
            co_return;
        }
        m_loadError = error.message();
        m_records.markSession();
    } catch (const std::exception &error) {
        if (guard.stale())
            co_return;
        m_loadError =
            QStringLiteral("Не удалось загрузить данные: ") + QString::fromUtf8(error.what());
        m_records.markSession();
    }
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
    if (m_incomingCall && !dmById(*m_incomingCall))
        m_incomingCall.reset();
    for (const ChannelPtr &dm : dms())
        updateIncomingCall(dm->id);
}

void AppState::replaceFriends(QList<Friend> friends)
{
    m_records.setFriends(std::move(friends));
}

void AppState::selectAfterLoad()
{
    const auto loaded = [this](std::optional<qint64> id) {
        return id && (*id == 0 || std::any_of(guilds().begin(), guilds().end(),
                                              [&](const GuildPtr &g) { return g->id == *id; }));
    };
    if (loaded(m_selectedGuildId))
        return;
    m_records.markSelection();
    const std::optional<qint64> remembered = m_prefs.lastGuild();
    if (loaded(remembered))
        m_selectedGuildId = remembered;
    else
        m_selectedGuildId = guilds().isEmpty() ? 0 : guilds().first()->id;
}

void AppState::logout()
{
    ++m_session;
    m_realtime->stop();
    m_idleTimer.stop();
    setToken(std::nullopt);
    m_records.clear();
    m_selectedGuildId.reset();
    m_selectedDmId.reset();
    m_lastChannelByGuild.clear();
    m_openedChannelId.reset();
    m_channelMessages.clear();
    m_pinsCache.clear();
    m_typing.clear();
    m_typingTimer.stop();
    for (auto &[channelId, timer] : m_ackTimers) {
        // A due acknowledgement must not go out after sign-out, without a token.
        timer->stop();
        timer->deleteLater();
    }
    m_ackTimers.clear();
    // Declined calls are kept: the same call must not ring again after signing back in.
    m_incomingCall.reset();
    m_resyncRunning = false;
    m_resyncPending = false;
    m_idle = false;
    m_loadError.reset();
    m_phase = AppPhase::loggedOut;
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
