// How long the emoji picker takes to show: a store with 20 servers of 50 custom emoji each (their
// images never arrive: no service answers) and 24 recent emoji, the picker opened again and again
// over a window, each time from making the popover to the first frame swapped with it on screen
// (the model built, the visible rows and their cells made, laid out and drawn). Also the number
// of cells made, against the 1,000 custom and 752 standard entries the picker holds.
//
// Run with the software renderer, under Xvfb or offscreen, as the tests do.
#include "always_online.h"
#include "app_host.h"
#include "appearance/theme.h"
#include "bench_support.h"
#include "desktop/desktop.h"
#include "emoji/emoji.h"
#include "painted_items.h"
#include "prefs/prefs.h"
#include "prefs/prefs_store.h"
#include "prefs/secret_store.h"
#include "qml_test_support.h"
#include "state/app_state.h"
#include "task_runner.h"
#include "wait_until.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The two QML modules are linked in as static plugins that no other code refers to by symbol.
// Without these macros the page's `import Orvell` and `import Orvell.Base` would find nothing.
Q_IMPORT_QML_PLUGIN(OrvellPlugin)
Q_IMPORT_QML_PLUGIN(Orvell_BasePlugin)

using namespace orvell;
using orvell::bench::fail;
using orvell::bench::median;
using orvell::bench::percentile;
using orvell::bench::waitUntil;

namespace {

constexpr int kServers = 20;
// Keep this at 1,000 or below: `guildEvent` numbers emoji as server id * 1000 + position, so a
// larger count would run into the next server's ids.
constexpr int kEmojiPerServer = 50;

// Each open creates a new picker and each close destroys it, so every timed open pays for the
// whole build instead of showing a kept popover again. `main` calls both functions by name;
// renaming one here means changing the string there.
const char *const kPage = R"(
import QtQuick
import QtQuick.Controls
import Orvell
import Orvell.Base

ApplicationWindow {
    id: window
    width: 1100
    height: 800
    visible: true
    color: Theme.chat
    property var appState
    property var picker: null

    Component { id: pickerComponent; EmojiPicker {} }

    function openPicker() {
        picker = pickerComponent.createObject(window.contentItem,
            { appState: window.appState, anchor: Qt.point(1000, 760) })
        picker.open()
    }
    function closePicker() {
        if (!picker)
            return
        picker.close()
        picker.destroy()
        picker = null
    }
}
)";

// Builds the event that puts one server into the store, with all ids derived from `index` so that
// servers never share any. Index 0 gives server 1000, channel 10000 and emoji 1000000 to 1000049;
// index 19 gives server 1019 and emoji from 1019000.
QJsonObject guildEvent(int index)
{
    const qint64 guildId = 1000 + index;
    QJsonArray emojis;
    for (int i = 0; i < kEmojiPerServer; ++i) {
        const qint64 id = guildId * 1000 + i;
        // The file id is the emoji id as 32 hex digits padded with zeros: 1000000 becomes 27 zeros
        // and f4240. Each emoji therefore names an image of its own. Every tenth is animated, 5 of
        // a server's 50.
        emojis.append(
            QJsonObject{{"id", id},
                        {"guildId", guildId},
                        {"name", QStringLiteral("s%1_emoji_%2").arg(index).arg(i)},
                        {"fileId", QStringLiteral("%1").arg(id, 32, 16, QLatin1Char('0'))},
                        {"animated", i % 10 == 0}});
    }
    const QJsonObject channel{{"id", guildId * 10},
                              {"guildId", guildId},
                              {"name", "general"},
                              {"kind", "text"},
                              {"position", 0}};
    const QJsonObject me{{"id", 1},
                         {"username", "bench"},
                         {"displayName", "Bench"},
                         {"avatarColor", 1},
                         {"presence", "online"}};
    return {{"type", "guild_create"},
            {"guild", QJsonObject{{"id", guildId},
                                  {"name", QStringLiteral("Сервер %1").arg(index + 1)},
                                  {"ownerId", 1},
                                  {"inviteCode", "c"},
                                  {"channels", QJsonArray{channel}},
                                  {"members", QJsonArray{me}},
                                  {"categories", QJsonArray{}},
                                  {"emojis", emojis}}}};
}

// Walks the visual tree depth first and counts items by object name prefix, visible or not, so the
// result is the cells made and not the cells seen. `item` must not be null.
int countCells(QQuickItem *item)
{
    int cells = item->objectName().startsWith(QLatin1String("emojiCell-")) ? 1 : 0;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        cells += countCells(child);
    return cells;
}

} // namespace

int main(int argc, char **argv)
{
    // The render loop and the graphics API have to be chosen before the first window exists. The
    // basic loop draws on the GUI thread, so a frame's whole work falls inside the timed interval
    // and `swapped` below can be a plain bool.
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    // Every image request fails at once; the failures are expected, not news.
    QLoggingCategory::setFilterRules(QStringLiteral("orvell.api*=false"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // At least 3 timed opens: an argument of 1, or one that is not a number (read as 0), gives 3.
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;

    Theme theme;
    test::useBundledTheme(theme);

    QTemporaryDir dir;
    auto prefs = test::await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                         PrefsStore::open(dir.path(), QStringLiteral("picker"))));
    // Custom emoji images are asked of a service that is not there: they fail at once.
    prefs->setServerUrl(QStringLiteral("http://127.0.0.1:9"));
    // The store is built on references to `prefs` and `desktop`, so both are declared before it
    // and outlive it.
    NullDesktop desktop;
    AppStateDeps deps;
    deps.realtime.connectivity = std::make_unique<test::AlwaysOnline>();
    AppState state(*prefs, desktop, std::move(deps));
    AppHost host;
    host.setState(&state);
    AuthImage::setClientSource([&state] { return &state.api(); });
    for (int i = 0; i < kServers; ++i)
        state.onEvent(guildEvent(i));
    // Stops here if the events were not taken in, since a picker with fewer entries would give
    // figures that look good and mean nothing.
    if (state.customEmojis().size() != kServers * kEmojiPerServer)
        fail("the servers' emoji did not arrive");
    // Takes every third entry of the table, indexes 0 to 69, so the recent emoji are all from the
    // standard set.
    QStringList recent;
    for (int i = 0; i < 24; ++i)
        recent.append(emojiTable().at(i * 3).emoji);
    prefs->setRecentEmoji(recent);

    const QString pageFile = dir.filePath(QStringLiteral("PickerPage.qml"));
    {
        // The inner block closes the file, which flushes it to disk before `openPage` reads it.
        QFile file(pageFile);
        if (!file.open(QIODevice::WriteOnly))
            fail("cannot write the page");
        file.write(kPage);
    }
    // Set up before the page loads so that warnings raised while loading are caught too. They are
    // printed at the end and do not change the exit code.
    test::QmlWarningGuard warnings;
    const std::unique_ptr<test::QmlPage> page =
        test::openPage(pageFile, {{QStringLiteral("appState"), QVariant::fromValue(&state)}});
    if (!page)
        fail("the page did not load");
    QQuickWindow *window = page->window;
    // A window that is not exposed draws nothing, so waiting for a swapped frame before this point
    // could only time out.
    if (!waitUntil([&] { return window->isExposed(); }, 10'000))
        fail("the window was not shown");

    bool swapped = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
    // The flag is cleared before the frame is asked for, so a swap that happened earlier cannot
    // end the wait.
    const auto nextFrame = [&] {
        swapped = false;
        window->update();
        if (!waitUntil([&] { return swapped; }, 10'000))
            fail("no frame came");
    };
    // Gets the page's own first frame out of the way before any open is timed.
    nextFrame();

    std::vector<double> opens;
    int cells = 0;
    QElapsedTimer clock;
    // One warm-up open (the component compiled, fonts found), then the timed ones.
    for (int run = 0; run <= runs; ++run) {
        swapped = false;
        clock.start();
        // Window and caller share a thread, so the call runs `openPicker` to its end before
        // returning, and making the picker counts towards the time.
        QMetaObject::invokeMethod(window, "openPicker");
        window->update();
        if (!waitUntil([&] { return swapped; }, 10'000))
            fail("the picker's frame did not come");
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // Counted after the clock has been read, so walking the tree is not part of the figure.
        cells = countCells(window->contentItem());
        if (cells == 0)
            fail("no cell was made");
        // Run 0 is the warm-up: with the default of 15 the loop opens the picker 16 times and
        // keeps 15 times.
        if (run > 0)
            opens.push_back(ms);
        std::fprintf(stderr, "open %d: %.1f ms, %d cells\n", run, ms, cells);
        // Let the opening play out before closing, as a user would.
        waitUntil([] { return false; }, 200);
        QMetaObject::invokeMethod(window, "closePicker");
        // `destroy()` only takes effect once the event loop runs. Settling and then drawing a
        // frame without the picker keeps that leftover work out of the next open's time.
        orvell::bench::settle();
        nextFrame();
    }

    std::printf("emoji picker: %d servers x %d custom emoji, 752 standard, 24 recent\n", kServers,
                kEmojiPerServer);
    // The cell count is that of the last open, set against 1,000 + 752 + 24 = 1,776 entries.
    std::printf("cells made at opening: %d of %d entries\n", cells,
                kServers * kEmojiPerServer + 752 + 24);
    std::printf("first frame median: %6.1f ms over %zu opens (aim < 100)\n", median(opens),
                opens.size());
    std::printf("first frame max:    %6.1f ms\n", percentile(opens, 1.0));
    if (!warnings.warnings().isEmpty()) {
        std::printf("QML warnings: %lld\n", static_cast<long long>(warnings.warnings().size()));
        for (const QString &warning : warnings.warnings())
            std::printf("  %s\n", qPrintable(warning));
    }
    return 0;
}
