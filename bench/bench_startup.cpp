// What start-up costs on a large account: signing in and loading everything into the store,
// against merely fetching and parsing the same answers; and the memory the loaded store holds.
//
// The local service runs in this process on the same event loop, so both timings include the
// service building its answers; the ratio therefore understates the store's own share.
#include "always_online.h"
#include "bench_support.h"
#include "desktop/desktop.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "prefs/prefs.h"
#include "state/app_state.h"
#include "task_runner.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace orvell;
using orvell::bench::fail;
using orvell::bench::median;
using orvell::bench::residentMb;
using orvell::bench::settle;
using orvell::bench::waitUntil;

namespace {

const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-password");
const QString kProfile = QStringLiteral("bench");
const devserver::GenerateOptions kShape;

struct StoreRun {
    double ms = 0;
    double heldMb = 0;
};

// A fresh store over fresh preferences: signed out, or holding `token` as a saved session.
struct Installation {
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    NullDesktop desktop;
    std::unique_ptr<AppState> state;

    Installation(const QString &server, const std::optional<QString> &token)
    {
        prefs = test::await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                        PrefsStore::open(dir.path(), kProfile)));
        prefs->setServerUrl(server);
        if (token)
            prefs->setToken(*token);
        AppStateDeps deps;
        deps.realtime.connectivity = std::make_unique<orvell::test::AlwaysOnline>();
        state = std::make_unique<AppState>(*prefs, desktop, std::move(deps));
    }
};

// Sign-in (or, with a token, start-up from the saved session) until the phase is ready.
StoreRun storeRun(const QString &server, const std::optional<QString> &token)
{
    auto store = std::make_unique<Installation>(server, token);
    AppState &state = *store->state;
    if (!token)
        test::await(state.start());
    settle();
    const double before = residentMb();

    QElapsedTimer timer;
    timer.start();
    if (token)
        test::await(state.start(), 120'000);
    else
        test::await(state.login(server, kUser, kPassword), 120'000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (state.phase() != AppState::AppPhase::ready)
        fail("the store did not reach ready");
    if (state.guilds().size() != kShape.servers ||
        !std::all_of(state.guilds().begin(), state.guilds().end(), [](const GuildPtr &guild) {
            return guild->channels && !guild->members.empty();
        }))
        fail("the store did not load every server");

    // The event connection belongs to a loaded store; let it come up before weighing.
    if (!waitUntil([&] { return state.connection() == RealtimeStatus::Connected; }))
        fail("the event connection did not come up");
    settle();
    const double after = residentMb();

    // Gone as when the program quits: the saved session stays for the next runs.
    store.reset();
    settle();
    return {ms, after - before};
}

// The same answers as the store asks for, in the same order: the user first, then the server
// list with every server's detail, the conversations and the friends at once. Each body is
// parsed as JSON and nothing more.
double fetchRun(const QString &server, const QString &token, qint64 *bytes)
{
    QNetworkAccessManager http;
    http.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    QEventLoop loop;
    int pending = 0;
    qint64 received = 0;
    std::vector<QJsonDocument> parsed;

    std::function<void(const QString &, std::function<void(const QJsonDocument &)>)> get =
        [&](const QString &path, std::function<void(const QJsonDocument &)> then) {
            QNetworkRequest request(QUrl(server + path));
            request.setRawHeader("authorization", "Bearer " + token.toUtf8());
            request.setRawHeader("content-type", "application/json; charset=utf-8");
            QNetworkReply *reply = http.get(request);
            ++pending;
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, then] {
                reply->deleteLater();
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                    fail("a bootstrap request failed");
                const QByteArray body = reply->readAll();
                received += body.size();
                QJsonParseError error{};
                QJsonDocument doc = QJsonDocument::fromJson(body, &error);
                if (error.error != QJsonParseError::NoError)
                    fail("an answer was not JSON");
                if (then)
                    then(doc);
                parsed.push_back(std::move(doc));
                if (--pending == 0)
                    loop.quit();
            });
        };

    QElapsedTimer timer;
    timer.start();
    get(QStringLiteral("/api/me"), [&](const QJsonDocument &) {
        get(QStringLiteral("/api/guilds"), [&](const QJsonDocument &list) {
            for (const QJsonValue &guild : list.array())
                get(QStringLiteral("/api/guilds/%1").arg(guild[QLatin1String("id")].toInteger()),
                    {});
        });
        get(QStringLiteral("/api/dms"), {});
        get(QStringLiteral("/api/friends"), {});
    });
    loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *bytes = received;
    return ms;
}

// The service's own share of both timings: building and encoding the same answers straight from
// its records, without HTTP.
double serviceRun(devserver::Store &store)
{
    const devserver::User &user = *store.userByName(kUser);
    QElapsedTimer timer;
    timer.start();
    qint64 encoded = QJsonDocument(store.meJson(user)).toJson(QJsonDocument::Compact).size();
    QJsonArray list;
    for (const auto &[id, guild] : store.guilds) {
        if (!store.isMember(guild, user.id))
            continue;
        list.append(store.guildSummaryJson(guild, user.id));
        encoded += QJsonDocument(store.guildDetailJson(guild, user.id))
                       .toJson(QJsonDocument::Compact)
                       .size();
    }
    encoded += QJsonDocument(list).toJson(QJsonDocument::Compact).size();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (encoded == 0)
        fail("nothing was encoded");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 9;
    if (argc > 1)
        runs = std::max(1, QByteArray(argv[1]).toInt());

    std::fprintf(stderr, "generating the \"bench\" account...\n");
    devserver::DevServer local;
    local.store().passwordRounds = 100; // sign-in cost is not what is measured
    local.setRecordRequests(false);
    devserver::seedGenerated(local.store(), kPassword, kShape);
    if (local.start() == 0)
        fail("the local service did not start");
    const QString server = local.baseUrl().toString();
    // The local service writes an answer's head and body in two pieces; with Nagle's algorithm on
    // its sockets each answer then waits for the client's delayed acknowledgement (about 40 ms on
    // loopback), which would hide the client's own work. ORVELL_BENCH_NAGLE=1 keeps that wait.
    if (!qEnvironmentVariableIsSet("ORVELL_BENCH_NAGLE")) {
        for (QTcpServer *listener : local.servers()) {
            QObject::connect(listener, &QTcpServer::newConnection, listener, [listener] {
                for (QTcpSocket *socket : listener->findChildren<QTcpSocket *>())
                    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            });
        }
    }

    QString token;
    {
        ApiClient api;
        api.setBaseUrl(server);
        token = test::await(api.login(kUser, kPassword)).first;
    }

    std::vector<double> signIn, restore, fetch, service, held;
    qint64 bytes = 0;
    // One warm-up round, then the measured ones. Whatever runs first in a round finds the
    // service's records warm from the one before, so the three kinds take turns at each place.
    for (int round = 0; round <= runs; ++round) {
        StoreRun a, r;
        double b = 0;
        for (int turn = 0; turn < 3; ++turn) {
            switch ((turn + round) % 3) {
            case 0:
                a = storeRun(server, std::nullopt);
                break;
            case 1:
                r = storeRun(server, token);
                break;
            default:
                b = fetchRun(server, token, &bytes);
                settle();
                break;
            }
        }
        const double s = serviceRun(local.store());
        if (round == 0)
            continue;
        signIn.push_back(a.ms);
        restore.push_back(r.ms);
        fetch.push_back(b);
        service.push_back(s);
        held.push_back(a.heldMb);
        held.push_back(r.heldMb);
        std::fprintf(stderr,
                     "round %d: sign-in %.1f ms, saved session %.1f ms, fetch %.1f ms, "
                     "service %.1f ms\n",
                     round, a.ms, r.ms, b, s);
    }

    const double a = median(signIn);
    const double r = median(restore);
    const double b = median(fetch);
    const double s = median(service);
    std::printf("account \"bench\": %zu servers, %zu users; %.1f MB of answers; "
                "medians of %d runs\n",
                size_t(local.store().guilds.size()), size_t(local.store().users.size()),
                double(bytes) / (1024.0 * 1024.0), runs);
    std::printf("  (a)  sign-in + bootstrap to ready     %8.1f ms\n", a);
    std::printf("  (a') saved session to ready           %8.1f ms\n", r);
    std::printf("  (b)  fetch + JSON parse, same answers %8.1f ms\n", b);
    std::printf("  ratio a/b  %.2f   (aim <= 1.5)\n", a / b);
    std::printf("  ratio a'/b %.2f\n", r / b);
    std::printf("  (s)  the service building and encoding them %.1f ms (in both a and b)\n", s);
    std::printf("  ratio without it (a-s)/(b-s) %.2f\n", (a - s) / (b - s));
    std::printf("  memory held by the loaded store (RSS after ready - before) %.1f MB "
                "(aim < 60)\n",
                median(held));
    return 0;
}
