/*
 * Takes a session from sign-in or a stored token to loaded data, and back to signed out. Signing
 * in points the client at the chosen server, fetches a token and user, stores the token and then
 * loads; a start with a stored token goes straight to the load. The load gathers its answers in a
 * local value and gives them to the host in one call, so a load that fails halfway hands over
 * nothing. Phase, load error and session number are shared state, and a guard taken before an
 * await tells whether the answer still belongs to the current session.
 */
#include "state/session_flow.h"

#include "api/api_client.h"
#include "log_text.h"
#include "prefs/prefs.h"
#include "records/decode.h"
#include "state/session_guard.h"

#include <QLoggingCategory>
#include <vector>

Q_LOGGING_CATEGORY(lcSession, "orvell.session")

namespace orvell {

SessionFlow::SessionFlow(Host &host, ApiClient &api, Prefs &prefs)
    : m_host(host)
    , m_api(api)
    , m_prefs(prefs)
{}

QString SessionFlow::normaliseServer(const QString &text)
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

void SessionFlow::applyServerText(const QString &text)
{
    const QString server = normaliseServer(text);
    // This must come before the sign-in request, which goes to this address. The address is stored
    // at once as well, so it stays saved when the sign-in fails.
    m_api.setBaseUrl(server);
    m_prefs.setServerUrl(server);
}

void SessionFlow::setToken(const std::optional<QString> &token)
{
    m_api.setToken(token);
    m_prefs.setToken(token);
}

QCoro::Task<void> SessionFlow::start()
{
    const std::optional<QString> token = m_prefs.token();
    if (!token) {
        m_phase = Phase::loggedOut;
        m_host.sessionChanged();
        co_return;
    }
    // The token was just read from the preferences, so only the client's copy has to be set.
    m_api.setToken(token);
    co_await load();
}

QCoro::Task<void> SessionFlow::login(QString serverText, QString username, QString password)
{
    applyServerText(serverText);
    // Taken before the request, so that a sign-out while it is in flight makes the answer stale
    // and the new token is dropped instead of stored.
    const SessionGuard guard(this);
    auto [token, user] = co_await m_api.login(username, password);
    if (guard.stale())
        co_return;
    co_await authenticate(std::move(token), std::move(user));
}

QCoro::Task<void> SessionFlow::registerAccount(QString serverText, QString username,
                                               QString password, QString displayName)
{
    applyServerText(serverText);
    const SessionGuard guard(this);
    auto [token, user] = co_await m_api.registerAccount(username, password, displayName);
    if (guard.stale())
        co_return;
    co_await authenticate(std::move(token), std::move(user));
}

QCoro::Task<void> SessionFlow::authenticate(QString token, User user)
{
    // The token goes in first because the requests of load() depend on it. A load that fails from
    // here on ends in m_loadError, not in an exception to the caller of login().
    setToken(token);
    m_host.setMe(std::move(user));
    co_await load();
}

QCoro::Task<QList<std::pair<Guild, QJsonValue>>> SessionFlow::loadGuildDetails(ApiClient &api)
{
    const QList<Guild> listed = co_await api.guilds();
    // Every detail at once; awaited in the service's order.
    std::vector<QCoro::Task<QJsonObject>> details;
    details.reserve(listed.size());
    // A QCoro task starts running when it is created, so this loop sends the requests together and
    // the later awaits only collect the answers.
    for (const Guild &guild : listed)
        details.push_back(api.guild(guild.id));
    QList<std::pair<Guild, QJsonValue>> result;
    result.reserve(listed.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        // Starts as JSON null and stays so when the answer fails to decode. Other exceptions are
        // not caught here: they end the whole load.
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

std::optional<Guild> SessionFlow::withDetail(Guild guild, const QJsonValue &detail)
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

QCoro::Task<void> SessionFlow::load()
{
    const SessionGuard guard(this);

    m_phase = Phase::loading;
    m_loadError.reset();
    m_host.sessionChanged();
    try {
        // One request gives both the user and the chosen status.
        const QJsonValue meAnswer = co_await m_api.send("GET", QStringLiteral("/api/me"));
        if (guard.stale())
            co_return;
        Loaded loaded;
        loaded.me = User::decode(meAnswer);
        const QJsonValue status = meAnswer.toObject().value(QLatin1String("status"));
        // A missing status, or one that is not text, counts as "online".
        loaded.status = status.isString() ? status.toString() : QStringLiteral("online");

        // The three loads run side by side; the awaits below only fix the order in which their
        // results are picked up.
        auto guildsLoad = loadGuildDetails(m_api);
        auto dmsLoad = m_api.dms();
        auto friendsLoad = m_api.friends();
        const auto details = co_await guildsLoad;
        loaded.conversations = co_await dmsLoad;
        loaded.friends = co_await friendsLoad;
        // One check after three awaits is enough, since up to here the answers have gone only into
        // locals.
        if (guard.stale())
            co_return;
        loaded.guilds.reserve(details.size());
        for (const auto &[listed, detail] : details) {
            // One malformed server is left out rather than keeping the user from every other.
            if (std::optional<Guild> guild = withDetail(listed, detail))
                loaded.guilds.append(std::make_shared<Guild>(std::move(*guild)));
        }

        // Everything arrived: only now does the store change, in one batch.
        m_host.sessionLoaded(std::move(loaded));
        // The phase turns ready after the host has taken the data and before sessionReady(), so
        // live events start on filled records.
        m_phase = Phase::ready;
        m_host.sessionReady();
    } catch (const ApiException &error) {
        if (guard.stale())
            co_return;
        // The service no longer accepts the token. logout() drops it and tells the host through
        // sessionEnded(), hence the return without sessionChanged().
        if (error.statusCode() == 401) {
            logout();
            co_return;
        }
        m_loadError = error.message();
    } catch (const std::exception &error) {
        if (guard.stale())
            co_return;
        m_loadError =
            QStringLiteral("Не удалось загрузить данные: ") + QString::fromUtf8(error.what());
    }
    // Reached after success and after a failed load alike. On failure the phase is still loading,
    // and m_loadError is what tells the two apart until retryLoad() runs.
    m_host.sessionChanged();
}

void SessionFlow::logout()
{
    // Raised first, so that work in flight is already stale by the time the host hears of the
    // sign-out.
    ++m_serial;
    setToken(std::nullopt);
    m_loadError.reset();
    m_phase = Phase::loggedOut;
    m_host.sessionEnded();
}

} // namespace orvell
