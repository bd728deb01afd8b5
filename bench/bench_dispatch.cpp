// What the realtime dispatcher costs per event, against parsing the same frames' JSON text.
//
// A store signed in as anna on the demo data, with three channel histories loaded, receives a
// stream of frames shaped like a busy evening: mostly new messages into those channels, plus
// typing, presence and reactions. The parse is QJsonDocument::fromJson of each frame; the
// dispatch is AppState::onEvent on the already parsed objects (no parse inside).
#include "always_online.h"
#include "desktop/desktop.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "prefs/prefs.h"
#include "state/app_state.h"
#include "task_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace orvell;

namespace {

constexpr int kFrames = 20'000;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_dispatch: %s\n", what);
    std::exit(1);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray frame(const QJsonObject &event)
{
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    devserver::DevServer server;
    server.store().passwordRounds = 100;
    devserver::seedDemo(server.store(), QStringLiteral("bench"));
    if (server.start() == 0)
        fail("the local service did not start");
    devserver::Store &store = server.store();
    const QList<qint64> authors{store.userByName(QStringLiteral("boris"))->id,
                                store.userByName(QStringLiteral("vera"))->id,
                                store.userByName(QStringLiteral("grisha"))->id};

    QTemporaryDir dir;
    auto prefs = test::await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                         PrefsStore::open(dir.path(), QStringLiteral("bench"))));
    NullDesktop desktop;
    AppStateDeps deps;
    deps.realtime.connectivity = std::make_unique<orvell::test::AlwaysOnline>();
    AppState state(*prefs, desktop, std::move(deps));
    test::await(
        state.login(server.baseUrl().toString(), QStringLiteral("anna"), QStringLiteral("bench")));
    if (state.phase() != AppState::AppPhase::ready)
        fail("sign-in failed");
    state.realtime().stop(); // only the frames below reach the store

    QList<qint64> channels;
    for (const auto &[id, channel] : store.channels) {
        if (channel.kind == QLatin1String("text") && channels.size() < 3 && state.channelById(id))
            channels << id;
    }
    for (qint64 id : std::as_const(channels)) {
        state.messagesFor(id)->setLoaded(true);
        test::await(state.refreshNewestPage(id));
    }

    // The frames, with ids above everything the histories hold.
    QRandomGenerator random(42);
    const qint64 firstFrameId = store.ids.next() + 1'000'000;
    qint64 nextId = firstFrameId;
    std::vector<QByteArray> frames;
    frames.reserve(kFrames);
    QList<qint64> posted;
    for (int i = 0; i < kFrames; ++i) {
        const qint64 channelId = channels[int(random.bounded(channels.size()))];
        const qint64 author = authors[int(random.bounded(authors.size()))];
        const int kind = int(random.bounded(100));
        if (kind < 80 || posted.isEmpty()) {
            const qint64 id = nextId++;
            posted << id;
            frames.push_back(frame(QJsonObject{
                {"type", "message_create"},
                {"message",
                 QJsonObject{{"id", id},
                             {"channelId", channelId},
                             {"author", store.userJson(author)},
                             {"content", QStringLiteral("Сообщение номер %1 — как дела?").arg(i)},
                             {"createdAt", "2026-12-15T18:00:00Z"},
                             {"mentions", QJsonArray{}},
                             {"attachments", QJsonArray{}},
                             {"reactions", QJsonArray{}}}}}));
        } else if (kind < 90) {
            frames.push_back(
                frame({{"type", "typing"}, {"channelId", channelId}, {"userId", author}}));
        } else if (kind < 95) {
            frames.push_back(frame({{"type", "presence"},
                                    {"userId", author},
                                    {"status", kind % 2 ? "idle" : "online"},
                                    {"online", true}}));
        } else {
            frames.push_back(frame({{"type", "reaction_add"},
                                    {"channelId", channelId},
                                    {"messageId", posted[int(random.bounded(posted.size()))]},
                                    {"userId", author},
                                    {"emoji", "👍"}}));
        }
    }

    std::vector<QJsonObject> parsed(frames.size());
    std::vector<double> parseNs, dispatchNs, decodeNs;
    for (int run = -1; run < runs; ++run) { // run -1 warms up
        // Every run starts from the same histories.
        for (qint64 id : std::as_const(channels)) {
            auto history = state.messagesFor(id);
            history->removeWhere([&](const Message &m) { return m.id >= firstFrameId; });
        }
        QElapsedTimer timer;
        timer.start();
        for (size_t i = 0; i < frames.size(); ++i)
            parsed[i] = QJsonDocument::fromJson(frames[i]).object();
        const double parse = double(timer.nsecsElapsed()) / double(frames.size());
        timer.restart();
        for (const QJsonObject &event : parsed)
            state.onEvent(event);
        const double dispatch = double(timer.nsecsElapsed()) / double(frames.size());
        // The record decoding inside the dispatch, on its own.
        timer.restart();
        for (const QJsonObject &event : parsed) {
            const QJsonValue message = event.value(QLatin1String("message"));
            if (message.isObject())
                Message::decode(message);
        }
        const double decode = double(timer.nsecsElapsed()) / double(frames.size());
        if (run >= 0) {
            decodeNs.push_back(decode);
            parseNs.push_back(parse);
            dispatchNs.push_back(dispatch);
        }
    }
    const double p = median(parseNs);
    const double d = median(dispatchNs);
    std::printf("frames per run: %d, runs: %d\n", kFrames, runs);
    std::printf("parse    median: %8.0f ns/event\n", p);
    std::printf("dispatch median: %8.0f ns/event\n", d);
    std::printf("  of which message decoding: %8.0f ns/event\n", median(decodeNs));
    std::printf("dispatch / parse: %.2f\n", d / p);
    return 0;
}
