#pragma once

#include "always_online.h"
#include "devserver_fixture.h"
#include "fake_desktop.h"
#include "prefs/prefs.h"
#include "state/app_state.h"
#include "task_runner.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace orvell::test {

// A signed-in store against the local service, connected and caught up, with everything it
// hands to the desktop and the voice controller recorded.
struct Mirror {
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    FakeDesktop desktop;
    std::unique_ptr<AppState> state;
    QList<QJsonObject> voice;
    QStringList notices;
    int announces = 0;
    int changes = 0;
    qint64 clockOffset = 0; // added to the wall clock: tests jump ahead with it
    // Runs on the fresh preferences before signing in (a remembered server or channel).
    std::function<void(Prefs &)> beforeSignIn;

    bool connected() const { return state->connection() == RealtimeStatus::Connected; }

    // Signs in and waits until the first resynchronisation is over; false on failure.
    bool open(DemoService &service, const QString &username)
    {
        prefs = await(Prefs::load(std::make_unique<MemorySecretStore>(),
                                  PrefsStore::open(dir.path(), QStringLiteral("mirror"))));
        AppStateDeps deps;
        deps.realtime.connectivity = std::make_unique<AlwaysOnline>();
        deps.realtime.jitter = [] { return 0.0; };
        deps.clock = [this] { return QDateTime::currentMSecsSinceEpoch() + clockOffset; };
        if (beforeSignIn)
            beforeSignIn(*prefs);
        state = std::make_unique<AppState>(*prefs, desktop, std::move(deps));
        state->setVoiceHooks([this] { ++announces; },
                             [this](const QJsonObject &payload) { voice.append(payload); });
        QObject::connect(state.get(), &AppState::changed, [this] { ++changes; });
        QObject::connect(state.get(), &AppState::notices,
                         [this](const QString &text) { notices.append(text); });
        await(state->login(service.server.baseUrl().toString(), username, kDemoPassword));
        if (state->phase() != AppState::AppPhase::ready)
            return false;
        if (!QTest::qWaitFor([this] { return connected() && announces > 0; }, 10'000))
            return false;
        if (!QTest::qWaitFor([this] { return !state->resyncRunning(); }, 10'000))
            return false;
        // The channel opened at start-up has its first page, so that no late answer counts
        // as a change of the test.
        if (!QTest::qWaitFor([this] { return !openChannelLoading(); }, 10'000))
            return false;
        // Presence of the user's own connection reaching the others, and the like.
        QTest::qWait(50);
        reset();
        return true;
    }

    bool openChannelLoading() const
    {
        const ChannelPtr open = state->selectedChannel();
        const ChannelMessagesPtr history = open ? state->historyOf(open->id) : nullptr;
        return history && history->loading();
    }

    void reset()
    {
        changes = 0;
        voice.clear();
        notices.clear();
        desktop.clear();
    }

    // Marks the history loaded and merges the service's newest page into it.
    ChannelMessagesPtr loadNewest(qint64 channelId)
    {
        ChannelMessagesPtr history = state->messagesFor(channelId);
        history->setLoaded(true);
        await(state->refreshNewestPage(channelId));
        return history;
    }
};

inline QJsonObject eventOf(const char *type, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("type"), QLatin1String(type));
    return fields;
}

} // namespace orvell::test
