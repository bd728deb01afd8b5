#include "state/app_state.h"

#include "app_info.h"
#include "desktop/desktop.h"
#include "detach.h"
#include "prefs/prefs.h"
#include "records/counts.h"

#include <QDateTime>
#include <QUrl>

namespace orvell {

AppState::AppState(Prefs &prefs, Desktop &desktop, AppStateDeps deps, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_desktop(desktop)
    , m_api(new ApiClient(this))
    , m_clock(deps.clock ? std::move(deps.clock)
                         : [] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_api->setBaseUrl(prefs.serverUrl().value_or(defaultServerUrl().toString()));
    // The address is asked for at every attempt, so a new token or server takes effect.
    m_realtime = new Realtime([this] { return m_api->wsUri(); },
                              [this](const QJsonObject &event) { onEvent(event); },
                              [this](RealtimeStatus) {
                                  m_records.markSession();
                                  notify();
                              },
                              std::move(deps.realtime), this);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(deps.idleAfter);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        m_idle = true;
        m_records.markSession();
        m_records.markUser(me() ? me()->id : 0);
        sendIdle(true);
        notify();
    });
    m_typingTimer.setInterval(1000);
    connect(&m_typingTimer, &QTimer::timeout, this, &AppState::sweepTyping);
}

AppState::~AppState()
{
    // Work still in flight finds a new session number and leaves the store alone.
    ++m_session;
}

void AppState::notify()
{
    m_desktop.setBadge(totalMentions());
    emit recordsChanged(m_records.takeChanges());
    emit changed();
}

int AppState::totalMentions() const
{
    return m_records.totalMentions();
}

void AppState::detailApplied(const Guild &guild)
{
    m_records.reindexChannels(guild);
    m_records.rememberMembers(guild);
    m_records.markGuild(guild.id);
    m_records.markVoice(guild.id);
}

void AppState::setToken(const std::optional<QString> &token)
{
    m_api->setToken(token);
    m_prefs.setToken(token);
}

void AppState::notice(const QString &text)
{
    emit notices(text);
}

namespace {

// Sign-in failures go to the screen that asked, as the text it shows.
QCoro::Task<void> reportAuthFailure(QPointer<AppState> self, QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (const ApiException &error) {
        if (self)
            emit self->authFailed(error.message());
    }
}

} // namespace

void AppState::signIn(const QString &serverText, const QString &username, const QString &password)
{
    detach(reportAuthFailure(this, login(serverText, username, password)), "sign-in");
}

void AppState::signUp(const QString &serverText, const QString &username, const QString &password,
                      const QString &displayName)
{
    detach(reportAuthFailure(this, registerAccount(serverText, username, password, displayName)),
           "registration");
}

void AppState::retry()
{
    detach(retryBootstrap(), "bootstrap");
}

QString AppState::phaseName() const
{
    switch (m_phase) {
    case AppPhase::starting:
        return QStringLiteral("starting");
    case AppPhase::loading:
        return QStringLiteral("loading");
    case AppPhase::loggedOut:
        return QStringLiteral("loggedOut");
    case AppPhase::ready:
        return QStringLiteral("ready");
    }
    return QString();
}

QString AppState::myName() const
{
    return m_records.me() ? m_records.me()->displayName : QString();
}

QString AppState::serverText() const
{
    return m_api->baseUrl();
}

QVariantList AppState::guildSummaries() const
{
    QVariantList list;
    for (const GuildPtr &guild : guilds()) {
        list.append(QVariantMap{{QStringLiteral("id"), guild->id},
                                {QStringLiteral("name"), guild->name},
                                {QStringLiteral("mentions"), guild->mentionCount()},
                                {QStringLiteral("unread"), guild->hasUnread()}});
    }
    return list;
}

} // namespace orvell
