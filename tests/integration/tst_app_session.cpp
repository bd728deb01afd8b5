/*
 * Plays whole runs of the client against a service in the same process. A Session joins the
 * preferences, a fake desktop and the AppState built on both, and records the phase at each change
 * notification, so that tests can compare the path taken and not only its end. Service and
 * accounts live through the whole run, while init() gives each test a new folder and credential
 * store, and cleanup() lifts the faults and waits for the sockets to close. Pending calls are
 * finished with await(), or left open while the test signs out, watches the requests or destroys
 * the store.
 */
#include "always_online.h"
#include "desktop/desktop.h"
#include "dev_client.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "fake_desktop.h"
#include "prefs/prefs.h"
#include "state/app_state.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace orvell;
using orvell::test::await;
using orvell::test::failureOf;
using Phase = AppState::AppPhase;

namespace {

// Handed to seedDemo(), so anna and boris can sign in with it.
const QString kPassword = QStringLiteral("test-pass");
// Together with the folder this selects the preferences, so two Sessions of one test find the same
// ones.
const QString kProfile = QStringLiteral("session");

// One run of the program: preferences over a folder and a credential store, and the store.
// A second Session over the same folder and secrets plays the next start of the program.
struct Session {
    // The store works on these preferences and on the desktop below by reference. Members are
    // destroyed in reverse order, so both outlive it.
    std::unique_ptr<Prefs> prefs;
    orvell::test::FakeDesktop desktop;
    std::unique_ptr<AppState> state; // last, so that it goes first
    QList<Phase> phases;             // the phase at every notification

    // There is one entry per notification, including those that left the phase as it was.
    int changes() const { return static_cast<int>(phases.size()); }
    // The phases one after another, each once (the connection's status also notifies).
    QList<Phase> steps() const
    {
        // The sequence loggedOut, loading, loading, ready becomes loggedOut, loading, ready. Only
        // neighbours are merged, so a phase that returns later is listed again.
        QList<Phase> steps;
        for (Phase phase : phases) {
            if (steps.isEmpty() || steps.last() != phase)
                steps << phase;
        }
        return steps;
    }
    bool connected() const { return state->connection() == RealtimeStatus::Connected; }
};

} // namespace

// The session of the store against the local service over loopback: start, sign-in,
// registration, the bootstrap and its failures, sign-out while answers are still on their way,
// the server chosen after loading, idle reporting, focus and the taskbar badge.
class TestAppSession : public QObject {
    Q_OBJECT

    devserver::DevServer *m_server = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Held outside the Session, so a token saved by one Session is still there for the next one in
    // the same test.
    std::shared_ptr<MemorySecretStore::Contents> m_secrets;
    // Accounts stay in the service between tests and a taken name is refused, so this number keeps
    // the new names apart.
    int m_registered = 0;

    QString serverText() const { return m_server->baseUrl().toString(); }
    // The account must already exist in the service's store.
    qint64 userId(const QString &name) { return m_server->store().userByName(name)->id; }

    // Builds a run up to the moment before start(), which the caller makes itself. The ten-minute
    // default keeps tests from going idle unless they ask for it.
    std::unique_ptr<Session> session(std::chrono::milliseconds idleAfter = std::chrono::minutes(10))
    {
        auto s = std::make_unique<Session>();
        s->prefs = await(Prefs::load(std::make_unique<MemorySecretStore>(m_secrets),
                                     PrefsStore::open(m_dir->path(), kProfile)));
        AppStateDeps deps;
        // Connectivity is supplied by the test and not taken from the machine it runs on.
        deps.realtime.connectivity = std::make_unique<orvell::test::AlwaysOnline>();
        deps.idleAfter = idleAfter;
        s->state = std::make_unique<AppState>(*s->prefs, s->desktop, std::move(deps));
        // The slot keeps the address of the heap object, which stays the same when the unique_ptr
        // is handed to the caller. The connection ends with the store, its sender.
        Session *raw = s.get();
        connect(s->state.get(), &AppState::changed, this,
                [raw] { raw->phases << raw->state->phase(); });
        return s;
    }

    // A session that found no saved token and shows the sign-in screen.
    std::unique_ptr<Session> signedOut()
    {
        // Depends on the empty credential store from init(): with a saved token start() would go
        // on to load the account.
        auto s = session();
        await(s->state->start());
        return s;
    }

    // Signs in through a client of its own, so the service knows a valid token while no Session
    // has taken part.
    QString freshToken(const QString &username)
    {
        ApiClient api;
        api.setBaseUrl(serverText());
        return await(api.login(username, kPassword)).first;
    }

    // Looks at GET requests since init() last cleared the log. The pattern matches anywhere in the
    // path, so callers anchor it to tell the server list from a server's detail.
    bool requested(const QString &pattern) const
    {
        const QRegularExpression path(pattern);
        const auto &requests = m_server->requests();
        return std::any_of(requests.begin(), requests.end(), [&](const auto &request) {
            return request.method == "GET" && path.match(request.rawPath).hasMatch();
        });
    }

    // The order is that of the service's store. selectedServerAfterLoading() relies on the client
    // listing its servers in the same order.
    QList<qint64> guildIdsOf(const QString &username)
    {
        QList<qint64> ids;
        for (const auto &[id, guild] : m_server->store().guilds) {
            if (m_server->store().isMember(guild, userId(username)))
                ids << id;
        }
        return ids;
    }

    // The caller adds the delay or the refusal. With times left alone the rule is spent after one
    // request, which is why retryBootstrap() can succeed later without clearFaults().
    static devserver::FaultRule fault(const QString &pattern)
    {
        devserver::FaultRule rule;
        rule.method = "GET";
        rule.path = QRegularExpression(pattern);
        return rule;
    }

private slots:
    void initTestCase()
    {
        m_server = new devserver::DevServer(this);
        m_server->store().passwordRounds = 100; // sign-ins are frequent here; hashing is not tested
        devserver::seedDemo(m_server->store(), kPassword);
        QVERIFY(m_server->start() != 0);
        // selectedServerAfterLoading() picks a second server, so anna must belong to at least two.
        QVERIFY(guildIdsOf(QStringLiteral("anna")).size() >= 2);
    }

    void init()
    {
        // Every test starts as a fresh installation.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_secrets = std::make_shared<MemorySecretStore::Contents>();
        // Requests of an earlier test would otherwise satisfy requested().
        m_server->clearRequests();
    }

    void cleanup()
    {
        m_server->clearFaults();
        // The next test counts presence changes: no socket of this one may linger.
        QTRY_COMPARE(m_server->socketCount(), 0);
    }

    void signInLoadsTheMirror()
    {
        auto s = session();
        QCOMPARE(s->state->phase(), Phase::starting);
        await(s->state->start());
        // Compares the raw list, not steps(): a start without a token must notify exactly once.
        QCOMPARE(s->phases, QList<Phase>{Phase::loggedOut});

        // Spaces and trailing slashes surround the address on purpose; further down both the API
        // client and the preferences must hold it without them.
        await(s->state->login(QStringLiteral("  %1/// ").arg(serverText()), QStringLiteral("anna"),
                              kPassword));
        const AppState &state = *s->state;
        QCOMPARE(state.phase(), Phase::ready);
        QCOMPARE(s->steps(), (QList<Phase>{Phase::loggedOut, Phase::loading, Phase::ready}));
        QVERIFY(!state.loadError());
        QVERIFY(state.me());
        QCOMPARE(state.me()->username, QStringLiteral("anna"));
        QCOMPARE(state.myStatus(), QStringLiteral("online"));

        QCOMPARE(state.guilds().size(), guildIdsOf(QStringLiteral("anna")).size());
        for (const GuildPtr &guild : state.guilds()) {
            QVERIFY2(guild->channels && !guild->channels->isEmpty(), qPrintable(guild->name));
            QVERIFY(guild->members.count(userId(QStringLiteral("anna"))));
        }
        QVERIFY(!state.dms().isEmpty());
        // Conversations run from the newest message to the oldest. One without messages counts as
        // 0 and so belongs at the end: 9, 4, none is in order.
        for (qsizetype i = 1; i < state.dms().size(); ++i) {
            QVERIFY(state.dms()[i - 1]->lastMessageId.value_or(0) >=
                    state.dms()[i]->lastMessageId.value_or(0));
        }
        QVERIFY(!state.friends().isEmpty());
        // Members of servers and friends alike: always-online demo users are seen as online.
        QCOMPARE(state.presences().value(userId(QStringLiteral("boris"))), Presence::online);

        // The server text was cleaned and kept for the next start; the token went to the
        // credential store only.
        QCOMPARE(s->state->api().baseUrl(), serverText());
        QCOMPARE(s->prefs->serverUrl(), serverText());
        QVERIFY(s->prefs->token());
        QCOMPARE(s->state->api().token(), s->prefs->token());
        QVERIFY(!s->prefs->store().contains(QStringLiteral("token")));

        QTRY_VERIFY(s->connected());
        // The service counts a single socket, so signing in did not open a second one.
        QCOMPARE(m_server->store().connections.value(userId(QStringLiteral("anna"))), 1);
    }

    void registrationStartsEmpty()
    {
        auto s = signedOut();
        const QString name = QStringLiteral("newcomer%1").arg(++m_registered);
        await(s->state->registerAccount(serverText(), name, QStringLiteral("secret1"),
                                        QStringLiteral("Новичок")));
        const AppState &state = *s->state;
        QCOMPARE(state.phase(), Phase::ready);
        QCOMPARE(state.me()->username, name);
        QCOMPARE(state.me()->displayName, QStringLiteral("Новичок"));
        QVERIFY(state.guilds().isEmpty());
        QVERIFY(state.dms().isEmpty());
        QVERIFY(state.friends().isEmpty());
        // No server: home.
        QCOMPARE(state.selectedGuildId(), std::optional<qint64>(0));
        QVERIFY(s->prefs->token());
        QTRY_VERIFY(s->connected());
    }

    void savedSessionIsRestored()
    {
        {
            // The block ends the first run before the second begins; only the folder and the
            // credentials carry over.
            auto first = signedOut();
            await(first->state->login(serverText(), QStringLiteral("anna"), kPassword));
            QCOMPARE(first->state->phase(), Phase::ready);
            // The token is written in the background. Without this wait the second run could start
            // before it is stored and show the sign-in screen.
            await(first->prefs->tokenSettled());
        }

        auto second = session();
        // The address comes from the preferences as soon as the store is built, before start().
        QCOMPARE(second->state->api().baseUrl(), serverText());
        await(second->state->start());
        // Straight to loading: the sign-in screen never shows.
        QCOMPARE(second->steps(), (QList<Phase>{Phase::loading, Phase::ready}));
        QCOMPARE(second->state->me()->username, QStringLiteral("anna"));
        QVERIFY(!second->state->guilds().isEmpty());
        QTRY_VERIFY(second->connected());
    }

    void slowBootstrapShowsLoading()
    {
        auto s = signedOut();
        devserver::FaultRule slowList = fault(QStringLiteral("^/api/guilds$"));
        slowList.delayMs = 1500;
        m_server->addFault(slowList);
        // One detail is requested per server, so the rule has to last for all of them. List and
        // details are each held for 1500 ms; as the details overlap, loading takes about 3 seconds
        // whatever the number of servers.
        devserver::FaultRule slowDetails = fault(QStringLiteral("^/api/guilds/\\d+$"));
        slowDetails.delayMs = 1500;
        slowDetails.times = -1;
        m_server->addFault(slowDetails);

        // Not awaited yet: the sign-in runs on while the checks below process events.
        auto login = s->state->login(serverText(), QStringLiteral("anna"), kPassword);
        // The three loads go out together: the conversations and friends do not wait for the
        // slow server list.
        QTRY_VERIFY(requested(QStringLiteral("^/api/guilds$")) &&
                    requested(QStringLiteral("^/api/dms$")) &&
                    requested(QStringLiteral("^/api/friends$")));
        QCOMPARE(s->state->phase(), Phase::loading);
        QVERIFY(!s->state->loadError());
        QVERIFY(s->state->guilds().isEmpty());
        // Only server requests are slowed, yet the conversations are not shown early: the mirror
        // is filled once everything has arrived.
        QVERIFY(s->state->dms().isEmpty());

        // Every server's detail is asked for before the first one came back.
        for (qint64 id : guildIdsOf(QStringLiteral("anna")))
            QTRY_VERIFY(requested(QStringLiteral("^/api/guilds/%1$").arg(id)));
        QCOMPARE(s->state->phase(), Phase::loading);

        await(std::move(login));
        QCOMPARE(s->state->phase(), Phase::ready);
        QCOMPARE(s->state->guilds().size(), guildIdsOf(QStringLiteral("anna")).size());
    }

    // The first row has the service itself refuse the token and needs no fault. The others leave
    // the token valid and refuse one of the loads, which must end the session just the same.
    void unauthorisedBootstrapSignsOut_data()
    {
        QTest::addColumn<bool>("revoke");
        QTest::addColumn<QString>("failing");
        QTest::newRow("revoked session") << true << QString();
        QTest::newRow("401 on the friend list") << false << QStringLiteral("^/api/friends$");
        QTest::newRow("401 on a server's detail") << false << QStringLiteral("^/api/guilds/\\d+$");
    }

    void unauthorisedBootstrapSignsOut()
    {
        QFETCH(bool, revoke);
        QFETCH(QString, failing);

        const QString token = freshToken(QStringLiteral("anna"));
        {
            // This run is never started; it only leaves a token and an address behind for the next
            // one.
            auto earlier = session();
            earlier->prefs->setToken(token);
            earlier->prefs->setServerUrl(serverText());
            await(earlier->prefs->tokenSettled());
        }
        if (revoke)
            QVERIFY(m_server->revokeToken(token));
        if (!failing.isEmpty()) {
            devserver::FaultRule rule = fault(failing);
            rule.status = 401;
            rule.body = R"({"message":"Сессия истекла"})";
            m_server->addFault(rule);
        }

        auto s = session();
        await(s->state->start());
        // Straight to the sign-in screen: no error screen on the way.
        QCOMPARE(s->steps(), (QList<Phase>{Phase::loading, Phase::loggedOut}));
        QVERIFY(!s->state->loadError());
        QVERIFY(!s->state->me());
        QVERIFY(s->state->guilds().isEmpty());
        QVERIFY(!s->prefs->token());
        // No event socket may remain for a session that was refused.
        QCOMPARE(s->state->connection(), RealtimeStatus::Offline);
    }

    void bootstrapFailureKeepsLoading_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");

        const QByteArray json = "application/json";
        const QByteArray refusal = R"({"message":"База данных недоступна"})";
        const QString shown = QStringLiteral("База данных недоступна");
        QTest::newRow("current user") << "^/api/me$" << 500 << refusal << json << shown;
        QTest::newRow("server list") << "^/api/guilds$" << 500 << refusal << json << shown;
        QTest::newRow("a server's detail")
            << "^/api/guilds/\\d+$" << 500 << refusal << json << shown;
        QTest::newRow("conversations") << "^/api/dms$" << 500 << refusal << json << shown;
        QTest::newRow("friends") << "^/api/friends$" << 503 << refusal << json << shown;
        // The body carries no message to show, so the text is built from the status code.
        QTest::newRow("error page without a message")
            << "^/api/friends$" << 500 << QByteArray("<html>oops</html>") << QByteArray("text/html")
            << QStringLiteral("Ошибка сервера (500)");
        // Status 200 with an object where a list is expected: the failure arises in decoding. Only
        // the fixed beginning of the text is given, since the decoder's details follow it.
        QTest::newRow("answer of the wrong shape")
            << "^/api/guilds$" << 200 << QByteArray(R"({"guilds":[]})") << json
            << QStringLiteral("Не удалось загрузить данные: ");
    }

    void bootstrapFailureKeepsLoading()
    {
        QFETCH(QString, failing);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);

        auto s = signedOut();
        devserver::FaultRule rule = fault(failing);
        rule.status = status;
        rule.body = body;
        rule.contentType = contentType;
        m_server->addFault(rule);

        // The failure is shown by the loading screen; the sign-in itself succeeded.
        await(s->state->login(serverText(), QStringLiteral("anna"), kPassword));
        // A reference, so the checks after the retry read the new state through it.
        const AppState &state = *s->state;
        QCOMPARE(state.phase(), Phase::loading);
        QVERIFY(state.loadError());
        QVERIFY2(state.loadError()->startsWith(expected), qPrintable(*state.loadError()));
        QCOMPARE(s->phases.last(), Phase::loading);
        // Nothing of the half-finished load reached the mirror.
        QVERIFY(state.guilds().isEmpty());
        QVERIFY(state.dms().isEmpty());
        QVERIFY(state.friends().isEmpty());
        // The sign-in stays valid, so the retry needs no password.
        QVERIFY(s->prefs->token());
        QCOMPARE(state.connection(), RealtimeStatus::Offline);

        // The answers the failed attempt left behind must not disturb the retry.
        QTest::qWait(50);
        await(s->state->retryBootstrap());
        QCOMPARE(state.phase(), Phase::ready);
        QVERIFY(!state.loadError());
        QCOMPARE(state.guilds().size(), guildIdsOf(QStringLiteral("anna")).size());
        QVERIFY(!state.dms().isEmpty());
        QTRY_VERIFY(s->connected());
    }

    // The phase turns to loading only once the sign-in has been answered. A held login request
    // therefore still shows loggedOut, while the later requests show loading.
    void lateAnswersAfterSignOutChangeNothing_data()
    {
        QTest::addColumn<QString>("slow");
        QTest::addColumn<Phase>("phaseWhileWaiting");
        QTest::newRow("sign-in") << "^/api/auth/login$" << Phase::loggedOut;
        QTest::newRow("current user") << "^/api/me$" << Phase::loading;
        QTest::newRow("server list") << "^/api/guilds$" << Phase::loading;
        QTest::newRow("server details") << "^/api/guilds/\\d+$" << Phase::loading;
        QTest::newRow("conversations") << "^/api/dms$" << Phase::loading;
        QTest::newRow("friends") << "^/api/friends$" << Phase::loading;
    }

    void lateAnswersAfterSignOutChangeNothing()
    {
        QFETCH(QString, slow);
        QFETCH(Phase, phaseWhileWaiting);

        auto s = signedOut();
        devserver::FaultRule rule = fault(slow);
        // fault() builds rules for GET, but signing in is a POST, which such a rule would let pass
        // undelayed.
        rule.method = slow.contains(QLatin1String("login")) ? "POST" : "GET";
        rule.delayMs = 800;
        // Several details are requested at once, and each of them has to be late.
        rule.times = -1;
        m_server->addFault(rule);
        m_server->clearRequests();

        auto login = s->state->login(serverText(), QStringLiteral("anna"), kPassword);
        // requested() sees only GET requests and would miss the login, so the log is searched here
        // without regard to the method.
        QTRY_VERIFY(std::any_of(
            m_server->requests().begin(), m_server->requests().end(), [&](const auto &request) {
                return QRegularExpression(slow).match(request.rawPath).hasMatch();
            }));
        QCOMPARE(s->state->phase(), phaseWhileWaiting);

        s->state->logout();
        QCOMPARE(s->state->phase(), Phase::loggedOut);
        // Taken after logout() has notified, so any further notification would come from a late
        // answer.
        const int changesAtSignOut = s->changes();

        // The abandoned sign-in must still come to an end and not wait for ever.
        await(std::move(login));
        QTest::qWait(100); // answers of loads the store no longer waits for
        const AppState &state = *s->state;
        // Unchanged data is not enough: a late answer may not even cause a notification.
        QCOMPARE(s->changes(), changesAtSignOut);
        QCOMPARE(state.phase(), Phase::loggedOut);
        QVERIFY(!state.me());
        QVERIFY(state.guilds().isEmpty());
        QVERIFY(state.dms().isEmpty());
        QVERIFY(state.friends().isEmpty());
        QVERIFY(state.presences().isEmpty());
        QVERIFY(!state.selectedGuildId());
        QVERIFY(!s->prefs->token());
        // In the sign-in row the token itself arrives after the sign-out, and must be neither
        // saved nor used.
        QVERIFY(!s->state->api().token());
        QCOMPARE(state.connection(), RealtimeStatus::Offline);
        QCOMPARE(m_server->store().connections.value(userId(QStringLiteral("anna"))), 0);
    }

    void lateAnswersDoNotReachTheNextSession()
    {
        auto s = signedOut();
        devserver::FaultRule rule = fault(QStringLiteral("^/api/guilds$"));
        // Anna's request uses the rule up, so the newcomer's own server list comes without delay
        // and the second session is ready while anna's answer is still held.
        rule.delayMs = 800;
        m_server->addFault(rule);

        auto annaLogin = s->state->login(serverText(), QStringLiteral("anna"), kPassword);
        QTRY_VERIFY(requested(QStringLiteral("^/api/guilds$")));
        s->state->logout();

        // A newcomer has no servers: anna's late server list would show up at once.
        const QString name = QStringLiteral("newcomer%1").arg(++m_registered);
        await(s->state->registerAccount(serverText(), name, QStringLiteral("secret1"), name));
        QCOMPARE(s->state->phase(), Phase::ready);
        QTRY_VERIFY(s->connected());
        // The greeting's catch-up pass belongs to the new session; let it finish first.
        QTest::qWait(200);
        QTRY_VERIFY(!s->state->resyncRunning());
        // Taken once the catch-up pass is over; its notification would otherwise look like the
        // effect of a late answer.
        const int changesWhenReady = s->changes();

        await(std::move(annaLogin));
        QTest::qWait(100);
        QCOMPARE(s->changes(), changesWhenReady);
        QCOMPARE(s->state->me()->username, name);
        QVERIFY(s->state->guilds().isEmpty());
        QCOMPARE(s->state->selectedGuildId(), std::optional<qint64>(0));
        // Anna's finished sign-in must not put her token back in place of the newcomer's.
        QCOMPARE(s->state->api().token(), s->prefs->token());
    }

    void destroyedDuringBootstrap()
    {
        auto s = signedOut();
        devserver::FaultRule rule = fault(QStringLiteral("^/api/guilds$"));
        // Shorter than the 500 ms wait at the end, so the answer arrives while the test is still
        // running.
        rule.delayMs = 300;
        m_server->addFault(rule);
        {
            // The task is still pending when the store is destroyed and is itself dropped right
            // after, at the end of the block.
            auto login = s->state->login(serverText(), QStringLiteral("anna"), kPassword);
            QTRY_VERIFY(requested(QStringLiteral("^/api/guilds$")));
            s->state.reset();
        }
        // The late answer finds no store; nothing may touch the freed one.
        QTest::qWait(500);
    }

    void signInFailures_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        // The service gives the same answer for a wrong password and for an unknown name.
        const QString wrong = QStringLiteral("Неверное имя пользователя или пароль");
        QTest::newRow("wrong password") << false << "anna"
                                        << "not-the-password" << 401 << wrong;
        QTest::newRow("unknown user") << false << "nobody" << kPassword << 401 << wrong;
        QTest::newRow("name taken") << true << "anna" << kPassword << 409
                                    << QStringLiteral("Это имя пользователя уже занято");
        // Five characters, one below the minimum of six.
        QTest::newRow("short password")
            << true << "shorty"
            << "12345" << 400 << QStringLiteral("Пароль должен быть не короче 6 символов");
    }

    void signInFailures()
    {
        QFETCH(bool, registering);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, message);

        auto s = signedOut();
        // failureOf() hands back the exception the call ended with. A call that succeeds leaves
        // this empty and fails the next check.
        const std::optional<ApiException> error =
            registering
                ? failureOf<ApiException>(
                      s->state->registerAccount(serverText(), username, password, username))
                : failureOf<ApiException>(s->state->login(serverText(), username, password));
        QVERIFY(error);
        QCOMPARE(error->statusCode(), status);
        QCOMPARE(error->message(), message);
        QCOMPARE(s->state->phase(), Phase::loggedOut);
        // A refused sign-in never touches the loading screen, not even for a moment.
        QVERIFY(!s->phases.contains(Phase::loading));
        QVERIFY(!s->state->me());
        QVERIFY(!s->prefs->token());
        QVERIFY(!requested(QStringLiteral("^/api/me$")));

        // The screens' entry point hands the same text over without throwing.
        QSignalSpy failed(s->state.get(), &AppState::authFailed);
        if (registering)
            s->state->signUp(serverText(), username, password, username);
        else
            s->state->signIn(serverText(), username, password);
        // signIn() and signUp() report through the signal and not through a task, so the test
        // polls until it has come, with the text as its first argument.
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), message);
        QCOMPARE(s->state->phase(), Phase::loggedOut);
    }

    void selectedServerAfterLoading_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("selected");
        QTest::newRow("nothing remembered") << "none"
                                            << "first";
        QTest::newRow("a loaded server") << "second"
                                         << "second";
        QTest::newRow("a server no longer listed") << "unknown"
                                                   << "first";
        QTest::newRow("home") << "home"
                              << "home";
    }

    void selectedServerAfterLoading()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, selected);

        const QList<qint64> ids = guildIdsOf(QStringLiteral("anna"));
        // Ids are known only at run time, so the rows use words that are looked up here, for both
        // the remembered and the expected server. No value means that nothing was chosen, while 0
        // is home, a choice of its own that must be kept. The large number is an id anna's list
        // does not contain.
        const QHash<QString, std::optional<qint64>> named{{QStringLiteral("none"), std::nullopt},
                                                          {QStringLiteral("first"), ids[0]},
                                                          {QStringLiteral("second"), ids[1]},
                                                          {QStringLiteral("unknown"), 987654321},
                                                          {QStringLiteral("home"), 0}};
        auto s = signedOut();
        // Set before signing in, because the choice is made when loading finishes.
        s->prefs->setLastGuild(named.value(remembered));
        await(s->state->login(serverText(), QStringLiteral("anna"), kPassword));
        QCOMPARE(s->state->phase(), Phase::ready);
        // Ties the service's order to the client's, without which "first" would prove nothing.
        QCOMPARE(s->state->guilds().first()->id, ids[0]);
        QCOMPARE(s->state->selectedGuildId(), named.value(selected));
    }

    void idleIsReportedAndCleared()
    {
        const qint64 anna = userId(QStringLiteral("anna"));
        // Boris shares a server with anna and hears every change of her presence, in order.
        test::EventSocket boris;
        test::DevClient client(m_server->baseUrl());
        // Boris listens before anna connects, so none of her changes are missed.
        QVERIFY(boris.open(client.socketUrl(freshToken(QStringLiteral("boris")))));
        // Goes through the events received so far on each call, so the same lambda can be polled
        // while more arrive.
        const auto annaStatuses = [&] {
            QStringList statuses;
            for (const QJsonObject &event : std::as_const(boris.events)) {
                if (event.value(QLatin1String("type")) == QLatin1String("presence") &&
                    event.value(QLatin1String("userId")).toInteger() == anna)
                    statuses << event.value(QLatin1String("status")).toString();
            }
            return statuses;
        };
        const auto lastStatus = [&] {
            const QStringList statuses = annaStatuses();
            return statuses.isEmpty() ? QString() : statuses.last();
        };

        // With only 200 ms the store may turn idle even before the socket is up; the activity
        // reported after connecting gives the test a known start.
        auto s = session(std::chrono::milliseconds(200));
        await(s->state->start());
        await(s->state->login(serverText(), QStringLiteral("anna"), kPassword));
        QTRY_VERIFY(s->connected());
        // From here on every idle message reaches the service.
        s->state->reportActivity();

        const int beforeIdle = s->changes();
        QTRY_VERIFY(s->state->idle());
        QVERIFY(s->changes() > beforeIdle);
        QTRY_COMPARE(m_server->store().presenceOf(anna), QStringLiteral("idle"));
        // The service knowing the status is not enough: boris must have received it before the
        // events are counted below.
        QTRY_COMPARE(lastStatus(), QStringLiteral("idle"));

        // Doubles as the index of the next event: after online, idle it is 2, and entry 2 must be
        // online.
        const qsizetype seen = annaStatuses().size();
        const int changes = s->changes();
        s->state->reportActivity();
        QVERIFY(!s->state->idle());
        // Becoming active again notifies at once, and exactly once.
        QCOMPARE(s->changes(), changes + 1);
        // The next change the service made is back to online: it heard "idle" false.
        QTRY_VERIFY(annaStatuses().size() > seen);
        // Looks at the entry and not at the last one, since anna may turn idle again 200 ms later.
        QCOMPARE(annaStatuses().at(seen), QStringLiteral("online"));

        // Activity while not idle sends nothing and tells nobody.
        const int quiet = s->changes();
        s->state->reportActivity();
        QCOMPARE(s->changes(), quiet);
    }

    void focusChanges()
    {
        auto s = signedOut();
        const int before = s->changes();

        s->state->setWindowFocused(false);
        QVERIFY(!s->state->windowFocused());
        // Losing the focus is recorded without telling anyone; only regaining it notifies.
        QCOMPARE(s->changes(), before);

        s->state->setWindowFocused(false);
        QCOMPARE(s->changes(), before);

        s->state->setWindowFocused(true);
        QVERIFY(s->state->windowFocused());
        QCOMPARE(s->changes(), before + 1);

        // Repeating the current state does nothing, so the count follows changes and not calls.
        s->state->setWindowFocused(true);
        QCOMPARE(s->changes(), before + 1);
    }

    void badgeFollowsEveryNotification()
    {
        auto s = signedOut();
        await(s->state->login(serverText(), QStringLiteral("anna"), kPassword));
        QTRY_VERIFY(s->connected());
        // Losing and regaining the focus adds one notification that has nothing to do with
        // messages.
        s->state->setWindowFocused(false);
        s->state->setWindowFocused(true);

        // One badge update for each notification, whatever caused it.
        QCOMPARE(s->desktop.badges.size(), s->changes());
        QCOMPARE(s->desktop.badges.last(), s->state->totalMentions());
        // The demo data must hold mentions for anna; otherwise the 0 after signing out would prove
        // nothing.
        QVERIFY(s->state->totalMentions() > 0);

        s->state->logout();
        QCOMPARE(s->desktop.badges.size(), s->changes());
        // Signing out clears the badge, so no count of the old account stays on the taskbar.
        QCOMPARE(s->desktop.badges.last(), 0);
    }
};

// QTest calls init() and cleanup() around each data row, so the rows of one test do not share
// preferences, tokens or faults either.
QTEST_GUILESS_MAIN(TestAppSession)
#include "tst_app_session.moc"
