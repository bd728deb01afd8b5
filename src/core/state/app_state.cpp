/*
 * Wires the central store together and forwards its public calls to the parts that do the work.
 * Changes are first marked in the record store; notify() then publishes the gathered set, so code
 * that alters state marks it before notifying. Operations started from the screens or from events
 * are coroutines handed to detach, and sign-in failures among them come back as the authFailed
 * signal.
 */
#include "state/app_state.h"

#include "app_info.h"
#include "desktop/desktop.h"
#include "detach.h"
#include "prefs/prefs.h"
#include "records/counts.h"

#include <QDateTime>
#include <QUrl>

namespace orvell {

// phase() casts the session flow's phase to AppPhase by number, so both enums must keep the same
// values. Reordering just one of them would make the store report the wrong phase.
static_assert(int(AppState::AppPhase::starting) == int(SessionFlow::Phase::starting) &&
              int(AppState::AppPhase::loading) == int(SessionFlow::Phase::loading) &&
              int(AppState::AppPhase::loggedOut) == int(SessionFlow::Phase::loggedOut) &&
              int(AppState::AppPhase::ready) == int(SessionFlow::Phase::ready));

// Members are initialised in the order the class declares them, not the order written here. m_api
// must stay declared before m_flow and the action groups, whose initialisers dereference it. A
// client passed in deps is used as it is, while one created here gets the store as its parent.
AppState::AppState(Prefs &prefs, Desktop &desktop, AppStateDeps deps, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_desktop(desktop)
    , m_api(deps.api ? deps.api : new ApiClient(this))
    , m_clock(deps.clock ? std::move(deps.clock)
                         : [] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_alerts({m_records, desktop, [this] { return m_windowFocused; },
                [this](const Message &message, std::optional<qint64> guildId) {
                    return previewText(message, guildId);
                },
                [self = QPointer<AppState>(this)](qint64 channelId) {
                    // A notification keeps a copy of this callback and may be clicked after the
                    // store is destroyed, hence the guarded pointer. The channel is looked up
                    // again by id because it may have been removed since the notification was
                    // posted.
                    if (!self)
                        return;
                    if (const ChannelPtr target = self->channelById(channelId))
                        self->selectChannel(*target);
                },
                [self = QPointer<AppState>(this)](qint64 conversationId) {
                    if (self && self->dmById(conversationId))
                        self->selectDM(conversationId);
                }})
{
    m_api->setBaseUrl(prefs.serverUrl().value_or(defaultServerUrl().toString()));
    // The address is asked for at every attempt, so a new token or server takes effect.
    m_realtime = new Realtime([this] { return m_api->wsUri(); },
                              [this](const QJsonObject &event) { onEvent(event); },
                              [this](RealtimeStatus) {
                                  // The connection status is a property that views reread on
                                  // changed(), so each status change has to be marked and
                                  // published even when no record changed.
                                  m_records.markSession();
                                  notify();
                              },
                              std::move(deps.realtime), this);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(deps.idleAfter);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        m_idle = true;
        m_records.markSession();
        // Going idle alters how the user's own presence is shown, so that user is marked too; 0 is
        // passed when nobody is signed in.
        m_records.markUser(me() ? me()->id : 0);
        sendIdle(true);
        notify();
    });
    m_typingTimer.setInterval(1000);
    connect(&m_typingTimer, &QTimer::timeout, this, &AppState::sweepTyping);
    m_flashTimer.setSingleShot(true);
    connect(&m_flashTimer, &QTimer::timeout, this, &AppState::clearDueFlashes);
}

AppState::~AppState()
{
    // Work still in flight finds a new session number and leaves the store alone.
    m_flow.abandon();
}

void AppState::notify()
{
    // The badge is refreshed with every batch, so code that changes unread counts needs no call of
    // its own. recordsChanged must go out before changed(), as the header promises listeners.
    m_alerts.updateBadge();
    emit recordsChanged(m_records.takeChanges());
    emit changed();
}

int AppState::totalMentions() const
{
    return m_records.totalMentions();
}

void AppState::detailApplied(const Guild &guild)
{
    // This only updates indexes and sets marks; nothing reaches the views until a later notify().
    m_records.reindexChannels(guild);
    m_records.rememberMembers(guild);
    m_records.markGuild(guild.id);
    m_records.markVoice(guild.id);
}

void AppState::onEvent(const QJsonObject &event)
{
    m_events.dispatch(event);
}

void AppState::startResync()
{
    detach(resync(), "resynchronisation");
}

void AppState::startGuildRefresh(qint64 guildId)
{
    detach(refreshGuild(guildId), "server refresh");
}

void AppState::notice(const QString &text)
{
    emit notices(text);
}

namespace {

// Sign-in failures go to the screen that asked, as the text it shows.
QCoro::Task<void> reportAuthFailure(QPointer<AppState> self, QCoro::Task<void> task)
{
    // Only ApiException becomes a message for the screen; any other exception leaves this
    // coroutine and reaches whoever runs it.
    try {
        co_await task;
    } catch (const ApiException &error) {
        // The store may have been destroyed while the task was suspended, so the pointer is tested
        // after the await, not before it.
        if (self)
            emit self->authFailed(error.message());
    }
}

} // namespace

void AppState::signIn(const QString &serverText, const QString &username, const QString &password)
{
    // login takes its strings by value, so the coroutine owns copies and the caller's references
    // need not outlive this call.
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
    switch (phase()) {
    case AppPhase::starting:
        return QStringLiteral("starting");
    case AppPhase::loading:
        return QStringLiteral("loading");
    case AppPhase::loggedOut:
        return QStringLiteral("loggedOut");
    case AppPhase::ready:
        return QStringLiteral("ready");
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new phase is left out of the switch.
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

} // namespace orvell
