// What scrolling a long history costs: the generated account with a channel of 10,000 messages
// of every kind (markup, code blocks, mentions, replies, pictures), signed in through the local
// service, the channel's every page loaded, then its pane scrolled from the newest message to the
// oldest and back, one wheel notch (120 px) per frame. Frame times come from the window's
// frame-swapped signal (each step is taken when the previous frame is on screen, so an interval
// is one frame's whole work: new rows made, text laid out, drawn); memory from the resident set,
// before and after the whole history is in and after it has been scrolled through.
//
// Run under Xvfb with the software renderer, as the tests do.
#include "always_online.h"
#include "app_host.h"
#include "appearance/theme.h"
#include "bench_support.h"
#include "desktop/desktop.h"
#include "dev_demo.h"
#include "dev_server.h"
#include "image_cache.h"
#include "painted_items.h"
#include "prefs/prefs.h"
#include "qml_test_support.h"
#include "state/app_state.h"
#include "task_runner.h"
#include "wait_until.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

using namespace orvell;
using orvell::bench::fail;
using orvell::bench::median;
using orvell::bench::percentile;
using orvell::bench::residentMb;
using orvell::bench::settle;
using orvell::bench::waitUntil;

namespace {

const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-password");

struct Pass {
    std::vector<double> frameMs;
};

// Scrolls by `step` each frame until `done` says the end is reached.
Pass scroll(QQuickWindow *window, QQuickItem *list, double step, const std::function<bool()> &done)
{
    Pass pass;
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    bool finished = false;
    const auto advance = [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            pass.frameMs.push_back(double(now - last) / 1e6);
        if (done()) {
            finished = true;
            return;
        }
        last = clock.nsecsElapsed();
        list->setProperty("contentY", list->property("contentY").toDouble() + step);
        window->update();
    };
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, advance);
    advance();
    waitUntil([&] { return finished; }, 600'000);
    QObject::disconnect(connection);
    return pass;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const int messages = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10'000;
    // A second argument gives that many messages a picture of their own (0: no pictures).
    const int images = argc > 2 ? std::max(0, std::atoi(argv[2])) : -1;

    Theme theme;
    test::useBundledTheme(theme);

    std::fprintf(stderr, "generating the \"bench\" account...\n");
    devserver::DevServer local;
    local.store().passwordRounds = 100;
    local.setRecordRequests(false);
    devserver::GenerateOptions shape;
    shape.servers = 2;
    shape.channelsPerServer = 5;
    shape.users = 200;
    shape.membersPerServer = 200;
    shape.messagesPerChannel = 20;
    shape.longChannelMessages = messages;
    shape.longChannelImages = images;
    devserver::seedGenerated(local.store(), kPassword, shape);
    if (local.start() == 0)
        fail("the local service did not start");

    QTemporaryDir dir;
    auto prefs = test::await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                         PrefsStore::open(dir.path(), QStringLiteral("scroll"))));
    NullDesktop desktop;
    AppStateDeps deps;
    deps.realtime.connectivity = std::make_unique<test::AlwaysOnline>();
    AppState state(*prefs, desktop, std::move(deps));
    AppHost host;
    host.setState(&state);
    AuthImage::setClientSource([&state] { return &state.api(); });
    test::await(state.start());
    test::await(state.login(local.baseUrl().toString(), kUser, kPassword), 120'000);
    if (state.phase() != AppState::AppPhase::ready)
        fail("the store did not reach ready");

    ChannelPtr feed;
    for (const GuildPtr &guild : state.guilds()) {
        for (const ChannelPtr &channel : guild->textChannels()) {
            if (channel->name == QStringLiteral("лента"))
                feed = channel;
        }
    }
    if (!feed)
        fail("the long channel is missing");
    state.selectChannel(*feed);
    const ChannelMessagesPtr history = state.messagesFor(feed->id);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{QStringLiteral("state"), QVariant::fromValue(&state)},
                                 {QStringLiteral("channelId"), double(feed->id)}});
    engine.load(QUrl::fromLocalFile(QStringLiteral(ORVELL_SCROLL_QML)));
    if (engine.rootObjects().size() != 1)
        fail("the page did not load");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QQuickItem *list = test::findItem(window->contentItem(), QStringLiteral("messageList"));
    if (!list)
        fail("no message list");
    if (!waitUntil([&] { return history->loaded() && !history->loading() && list->isVisible(); },
                   30'000))
        fail("the first page did not come");
    waitUntil([] { return false; }, 500); // pictures of the first page
    settle();
    const double opened = residentMb();

    QElapsedTimer paging;
    paging.start();
    while (history->hasMore()) {
        test::await(state.loadOlder(feed->id), 60'000);
        if (history->error())
            fail("a page failed");
    }
    const double pagingMs = double(paging.nsecsElapsed()) / 1e6;
    settle();
    const double loaded = residentMb();
    if (history->size() < messages)
        fail("not every message was loaded");

    // Newest to oldest, then back.
    const Pass up =
        scroll(window, list, -120, [&] { return list->property("toTop").toDouble() <= 0.5; });
    const Pass down =
        scroll(window, list, 120, [&] { return list->property("offset").toDouble() <= 0.5; });
    settle();
    const double scrolled = residentMb();

    std::vector<double> frames = up.frameMs;
    frames.insert(frames.end(), down.frameMs.begin(), down.frameMs.end());
    std::printf("history: %lld messages in %lld rows; every page loaded in %.0f ms\n",
                static_cast<long long>(history->size()),
                static_cast<long long>(list->property("count").toLongLong()), pagingMs);
    std::printf("frames scrolled: %zu (%zu up, %zu down), 120 px each\n", frames.size(),
                up.frameMs.size(), down.frameMs.size());
    std::printf("frame time median: %6.2f ms\n", median(frames));
    std::printf("frame time p99:    %6.2f ms (aim < 16)\n", percentile(frames, 0.99));
    std::printf("frame time max:    %6.2f ms\n", percentile(frames, 1.0));
    std::printf("resident: %.1f MB with the first page, %.1f MB with every page (+%.1f), %.1f MB "
                "after scrolling through (+%.1f over the first page; aim < 50); peak %.1f MB\n",
                opened, loaded, loaded - opened, scrolled, scrolled - opened,
                orvell::bench::peakResidentMb());
    if (images >= 0)
        std::printf("pictures: %d of their own; image cache %.1f of %.1f MB\n", images,
                    double(ImageCache::instance().used()) / 1e6,
                    double(ImageCache::instance().budget()) / 1e6);
    return 0;
}
