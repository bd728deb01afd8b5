/*
 * Drives a VoiceController through real client stores and a local service, while the media layer
 * is a fake engine whose steps can pass, fail or be held. Each test builds a new Voice, starts an
 * operation with await() and then compares the controller's state with what the engine recorded,
 * what the service heard and which sounds and notices reached the desktop. The service and its
 * message log are shared by the whole class, so tests note the log length first and look only at
 * what comes after it. Results that arrive over a socket or a timer are polled, and fixed waits
 * are used where nothing is supposed to happen.
 */
#include "fake/fake_engine.h"
#include "mirror_fixture.h"
#include "voice/voice_controller.h"

#include <QJsonArray>
#include <QTest>

using namespace orvell;
using namespace orvell::test;
using media::FakeEngine;
using media::FakeStep;
using media::TrackKind;
using media::TrackSource;
using media::VideoQuality;

namespace {

// A signed-in store with a voice controller over the fake engine and a key the test holds.
struct Voice {
    Mirror mirror;
    FakeEngine engine;
    // Read through the keyDown callback, so a change takes effect at the controller's next poll of
    // the key and not at once.
    bool keyHeld = false;
    // One 60 Hz display: too slow for a 120 fps share, and the source of the 2560 pixel width
    // expected when a share gives no size of its own.
    QList<DisplayInfo> displays{{QSize(2560, 1440), 60}};
    // Declared last so that it is destroyed first: the controller holds a pointer to the engine,
    // references into the mirror and callbacks that read the fields above.
    std::unique_ptr<VoiceController> voice;

    // Signs in before anything else, because the engine's identity and the controller's links both
    // come from the opened store. The callbacks capture this and the engine is passed by address,
    // so a Voice must stay where it is once opened. Returns false without creating a controller if
    // signing in fails.
    bool open(DemoService &service, const QString &autojoin = QString())
    {
        if (!mirror.open(service, QStringLiteral("anna")))
            return false;
        // Participants are identified by the user id written as a decimal string; the tests name
        // remote participants in the same way.
        engine.localIdentity = QString::number(mirror.state->me()->id);
        VoiceDeps deps;
        deps.engine = &engine;
        deps.keysSupported = [] { return true; };
        deps.keyDown = [this](int) { return keyHeld; };
        deps.displays = [this] { return displays; };
        deps.autojoin = autojoin;
        deps.statsLog = QString();
        voice = std::make_unique<VoiceController>(
            VoiceLinks{*mirror.state, *mirror.prefs, mirror.state->api(), mirror.state->realtime(),
                       mirror.desktop},
            std::move(deps));
        return true;
    }
    AppState &state() { return *mirror.state; }
    // Finds the id by name in the service, then returns a copy of the store's own record. The
    // result is dereferenced unchecked, so the channel must already be known to the signed-in
    // user.
    Channel channel(const QString &name, DemoService &service)
    {
        return *state().channelById(service.channel(name).id);
    }
    QStringList sounds() const
    {
        QStringList list;
        for (Sound s : mirror.desktop.sounds)
            list << soundFileName(s);
        return list;
    }
};

} // namespace

// The voice session over the fake engine against the local service: joining and leaving in
// every order, the messages the service hears, mute and deafen, push-to-talk timing, which
// remote video is received, and the tiles.
class TestVoiceController : public QObject {
    Q_OBJECT

    DemoService m_service;

    // Gives null when the store cannot be opened, which is why callers check the result before
    // using it. Holding the Voice on the heap keeps its address fixed while ownership moves to the
    // test.
    std::unique_ptr<Voice> voice()
    {
        auto v = std::make_unique<Voice>();
        return v->open(m_service) ? std::move(v) : nullptr;
    }

    // Picks one user's voice messages out of the log, starting at an index taken earlier with
    // messageCount(). The search text includes the opening quote, so it finds values that begin
    // with voice_ and not the same letters inside a longer word.
    QStringList messagesOf(qint64 userId, int from = 0) const
    {
        QStringList list;
        const auto &all = m_service.server.clientMessages();
        for (qsizetype i = from; i < all.size(); ++i) {
            if (all[i].first == userId && all[i].second.contains(QLatin1String("\"voice_")))
                list << all[i].second;
        }
        return list;
    }
    int messageCount() const { return int(m_service.server.clientMessages().size()); }

    // Joins and waits until the service has heard the announcement, so that later counts
    // start after it.
    void joinAndSettle(Voice &v, const Channel &channel)
    {
        const int before = messageCount();
        await(v.voice->join(channel));
        const qint64 me = v.state().me()->id;
        QVERIFY(QTest::qWaitFor([&] {
            const QStringList sent = messagesOf(me, before);
            return !sent.isEmpty() && sent.last().contains(QLatin1String("voice_join"));
        }));
    }

    // Delays the token reply by 300 ms. The waits in interleavings() are built around this figure:
    // 100 ms lands inside the delay and 350 ms outlasts it, so the three must change together.
    static devserver::FaultRule slowToken()
    {
        devserver::FaultRule rule;
        rule.method = "POST";
        rule.path = QRegularExpression(QStringLiteral("/voice-token$"));
        rule.delayMs = 300;
        return rule;
    }

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }
    // Runs after every test function and every data row, so a delayed or refused token does not
    // leak into the next one through the shared service.
    void cleanup() { m_service.server.clearFaults(); }

    void joinThenLeave()
    {
        auto v = voice();
        QVERIFY(v);
        const qint64 me = v->state().me()->id;
        const Channel lounge = v->channel(QStringLiteral("Голосовая"), m_service);
        const int before = messageCount();
        await(v->voice->join(lounge));
        QCOMPARE(v->voice->phase(), VoicePhase::connected);
        QVERIFY(v->voice->stageVisible());
        QCOMPARE(v->sounds(), QStringList{"join"});
        QVERIFY(v->engine.calls.contains(QStringLiteral("create room")));
        // The pattern needs text on both sides of a space after the word connect, so a call with
        // an empty argument would not count.
        QVERIFY(v->engine.calls.filter(QRegularExpression("^connect .+ .+")).size() == 1);
        QVERIFY(
            v->engine.calls.contains(QStringLiteral("publish microphone default 64kbps dtx=1")));
        const media::RoomOptions options = v->engine.lastRoom()->options();
        QCOMPARE(options.camera.maxBitrate, 1'700'000);
        QCOMPARE(options.screen.fps, 15);
        QCOMPARE(options.videoPublish.codec, QStringLiteral("h264"));
        QVERIFY(!options.adaptiveStream && options.dynacast);
        // The join can finish before the service has read the announcement, hence the polling. A
        // size of one also shows that joining is announced once.
        QTRY_COMPARE(messagesOf(me, before).size(), 1);
        // The raw text is compared, so key order and spacing matter. The keys are in alphabetical
        // order, which is how QJsonObject writes them.
        QCOMPARE(
            messagesOf(me, before).first(),
            QStringLiteral(R"({"channelId":%1,"deafened":false,"muted":false,"type":"voice_join"})")
                .arg(lounge.id));
        // The service tells the others; the store hears it back.
        QTRY_VERIFY(v->state().guildById(lounge.guildId)->voiceStates.count(me));

        await(v->voice->leave());
        QCOMPARE(v->voice->phase(), VoicePhase::idle);
        QCOMPARE(v->sounds(), (QStringList{"join", "leave"}));
        QTRY_COMPARE(messagesOf(me, before).last(), QStringLiteral(R"({"type":"voice_leave"})"));
        // The room may outlive the end of leave() for a moment, so its disappearance is polled.
        QTRY_VERIFY(!v->engine.lastRoom());
        QVERIFY(v->mirror.notices.isEmpty());
    }

    // Each row names the step of joining that is still unfinished when the user leaves.
    void interleavings_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("leave during the token request") << "token";
        QTest::newRow("leave during connect") << "connect";
        QTest::newRow("leave during microphone publishing") << "microphone";
    }
    void interleavings()
    {
        QFETCH(QString, when);
        auto v = voice();
        QVERIFY(v);
        const qint64 me = v->state().me()->id;
        const Channel lounge = v->channel(QStringLiteral("Голосовая"), m_service);
        // The fault or hold has to be in place before join() starts, otherwise the step could pass
        // before leave() is called.
        if (when == "token")
            m_service.server.addFault(slowToken());
        if (when == "connect")
            v->engine.connect.mode = FakeStep::Mode::hold;
        if (when == "microphone")
            v->engine.publishMic.mode = FakeStep::Mode::hold;
        const int before = messageCount();
        // Kept without awaiting it, so that leave() can run while the join is suspended halfway.
        auto joining = v->voice->join(lounge);
        if (when == "token")
            QTest::qWait(100);
        if (when == "connect")
            QTRY_COMPARE(v->engine.connect.held(), 1);
        if (when == "microphone")
            QTRY_COMPARE(v->engine.publishMic.held(), 1);
        QCOMPARE(v->voice->phase(), VoicePhase::connecting);
        // In the connect and microphone rows the step is still held here, so leave() has to finish
        // by itself and must not wait for the join.
        await(v->voice->leave());
        // Only now can a held step go on. The join therefore resumes after the session has ended
        // and has to notice that itself.
        v->engine.connect.release();
        v->engine.publishMic.release();
        await(std::move(joining));
        // Longer than the 300 ms token delay, so a late sound, notice or message would show up
        // before the checks below.
        QTest::qWait(350);

        QCOMPARE(v->voice->phase(), VoicePhase::idle);
        QVERIFY(v->sounds().isEmpty()); // neither join nor leave
        QVERIFY(v->mirror.notices.isEmpty());
        // The microphone row expects no voice_join either, so the announcement has to come after
        // the publishing step. Sending it earlier would break this row.
        QCOMPARE(messagesOf(me, before), QStringList{R"({"type":"voice_leave"})"});
        // Leaving during the token request must prevent the room from being created at all. In the
        // other rows it already exists and has to be released, possibly a little later.
        if (when == "token")
            QVERIFY(!v->engine.calls.contains("create room"));
        else
            QTRY_VERIFY(v->engine.calls.contains("release room"));
    }

    void sameChannelWhileConnectingOnlyShowsTheStage()
    {
        auto v = voice();
        QVERIFY(v);
        const Channel lounge = v->channel(QStringLiteral("Голосовая"), m_service);
        v->engine.connect.mode = FakeStep::Mode::hold;
        auto first = v->voice->join(lounge);
        QTRY_COMPARE(v->engine.connect.held(), 1);
        // Hidden on purpose, so that the second join has an effect that can be seen.
        v->voice->showStage(false);
        // This must complete while the first connect is still held; waiting for the first join
        // here would hang the test.
        await(v->voice->join(lounge));
        QVERIFY(v->voice->stageVisible());
        v->engine.connect.release();
        await(std::move(first));
        QCOMPARE(v->voice->phase(), VoicePhase::connected);
        // One room in total shows that the second call neither restarted the connection nor opened
        // another.
        QCOMPARE(v->engine.calls.count("create room"), 1);
    }

    void switchingLeavesFirst()
    {
        auto v = voice();
        QVERIFY(v);
        const qint64 me = v->state().me()->id;
        const Channel a = v->channel(QStringLiteral("Голосовая"), m_service);
        const Channel b = v->channel(QStringLiteral("Созвон"), m_service);
        joinAndSettle(*v, a);
        // Taken after the first join was heard, so exactly two messages are left to expect:
        // leaving the old channel and joining the new one.
        const int before = messageCount();
        await(v->voice->join(b));
        QCOMPARE(v->voice->channel()->id, b.id);
        QCOMPARE(v->sounds(), (QStringList{"join", "leave", "join"}));
        QTRY_COMPARE(messagesOf(me, before).size(), 2);
        QCOMPARE(messagesOf(me, before).first(), QStringLiteral(R"({"type":"voice_leave"})"));
        QVERIFY(messagesOf(me, before).last().contains(QString::number(b.id)));
    }

    // Runs several failures in a row on one controller, which also shows that it can be used again
    // after each. The order matters: the session that survives the microphone failure is the one
    // the server then drops.
    void failuresEndTheSession()
    {
        auto v = voice();
        QVERIFY(v);
        const Channel lounge = v->channel(QStringLiteral("Голосовая"), m_service);
        v->engine.connect.mode = FakeStep::Mode::fail;
        await(v->voice->join(lounge));
        QCOMPARE(v->voice->phase(), VoicePhase::idle);
        QCOMPARE(v->mirror.notices,
                 QStringList{QStringLiteral("Не удалось подключиться к голосовому каналу")});
        // A connect that failed still gets a disconnect and a release, so the half-open room is
        // not left behind.
        QVERIFY(v->engine.calls.contains("disconnect"));
        QTRY_VERIFY(v->engine.calls.contains("release room"));

        // A microphone that cannot be published does not end the session.
        v->engine.connect.mode = FakeStep::Mode::pass;
        v->engine.publishMic.mode = FakeStep::Mode::fail;
        v->mirror.notices.clear();
        await(v->voice->join(lounge));
        QCOMPARE(v->voice->phase(), VoicePhase::connected);
        QCOMPARE(v->mirror.notices,
                 QStringList{QStringLiteral("Не удалось включить микрофон: сбой")});

        // The server dropping the room ends it with a notice.
        v->mirror.notices.clear();
        // The phase is compared straight after the signal without waiting, so the controller must
        // handle it synchronously.
        emit v->engine.lastRoom()->disconnected(media::DisconnectReason::serverShutdown);
        QCOMPARE(v->voice->phase(), VoicePhase::idle);
        QCOMPARE(v->mirror.notices,
                 QStringList{QStringLiteral("Соединение с голосовым каналом потеряно")});

        // A token refused by the service shows its message.
        devserver::FaultRule refused;
        refused.method = "POST";
        refused.path = QRegularExpression(QStringLiteral("/voice-token$"));
        refused.status = 403;
        refused.body = R"({"error":"Нет доступа к каналу"})";
        // Added last because the joins above need a real token; it stays in force until cleanup().
        m_service.server.addFault(refused);
        v->mirror.notices.clear();
        await(v->voice->join(lounge));
        QCOMPARE(v->voice->phase(), VoicePhase::idle);
        QCOMPARE(v->mirror.notices.size(), 1);
    }

    // Each letter of presses is one key press, m for mute and d for deafen. The last column holds
    // the final message to the service, while muted and deafened are the controller's own flags.
    // They can differ: after a single d the message says muted, but the user's own mute flag is
    // still false.
    void muteAndDeafen_data()
    {
        QTest::addColumn<QString>("presses");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("deafened");
        QTest::newRow("mute") << "m"
                              << R"({"deafened":false,"muted":true,"type":"voice_update"})" << true
                              << false;
        QTest::newRow("mute, unmute")
            << "mm"
            << R"({"deafened":false,"muted":false,"type":"voice_update"})" << false << false;
        QTest::newRow("deafen sends muted too")
            << "d"
            << R"({"deafened":true,"muted":true,"type":"voice_update"})" << false << true;
        // The mute has to survive deafening: m sets it, the first d adds deafen, and the second d
        // removes only deafen, leaving muted true.
        QTest::newRow("muted, deafen, undeafen: still muted")
            << "mdd"
            << R"({"deafened":false,"muted":true,"type":"voice_update"})" << true << false;
        // Pressing mute while deafened means wanting to be heard again. After d the own mute flag
        // is false, and m lifts deafen without turning mute on.
        QTest::newRow("deafen, then mute clears both")
            << "dm"
            << R"({"deafened":false,"muted":false,"type":"voice_update"})" << false << false;
    }
    void muteAndDeafen()
    {
        QFETCH(QString, presses);
        QFETCH(QString, last);
        QFETCH(bool, muted);
        QFETCH(bool, deafened);
        auto v = voice();
        QVERIFY(v);
        const qint64 me = v->state().me()->id;
        joinAndSettle(*v, v->channel(QStringLiteral("Голосовая"), m_service));
        media::FakeRoom *room = v->engine.lastRoom();
        media::FakeParticipant *boris = room->addRemote(QString::number(m_service.userId("boris")));
        media::FakePublication *audio = boris->add(TrackKind::audio, TrackSource::microphone);
        const int before = messageCount();
        for (QChar press : presses)
            await(press == u'm' ? v->voice->toggleMute() : v->voice->toggleDeafen());
        QCOMPARE(v->voice->muted(), muted);
        QCOMPARE(v->voice->deafened(), deafened);
        // One message for each press, so mdd has to produce three and not just the final state.
        QTRY_COMPARE(messagesOf(me, before).size(), presses.size());
        QCOMPARE(messagesOf(me, before).last(), last);
        // The microphone is open only when neither flag is set. Comparing optionals makes a value
        // that was never set fail, even where false is expected.
        QCOMPARE(room->local()->micEnabled, std::optional<bool>(!muted && !deafened));
        // A publication nobody has touched counts as audible, so rows without deafen pass whether
        // or not the controller sets it. Deafened rows need an explicit false.
        QCOMPARE(audio->enabled.value_or(true), !deafened);
    }

    // A tap keeps the microphone open 250 ms after the release; a short lift never closes it.
    void pushToTalk()
    {
        auto v = voice();
        QVERIFY(v);
        // Set before joining, so that the session starts with the microphone closed, as checked
        // below.
        v->state().prefs().setPttEnabled(true);
        QVERIFY(v->voice->pttEnabled());
        await(v->voice->join(v->channel(QStringLiteral("Голосовая"), m_service)));
        media::FakeLocalParticipant *local = v->engine.lastRoom()->local();
        QCOMPARE(local->micEnabled, std::optional<bool>(false));

        v->keyHeld = true;
        QTRY_VERIFY_WITH_TIMEOUT(v->voice->pttActive(), 200);
        QTRY_COMPARE(local->micEnabled, std::optional<bool>(true));
        v->keyHeld = false;
        // Less than the 250 ms hold, so the microphone must still be open.
        QTest::qWait(150);
        QVERIFY(v->voice->pttActive());
        v->keyHeld = true; // pressed again within 250 ms
        // The first release was about 150 ms before this wait, so its 250 ms would run out some
        // 100 ms into it. Staying active shows that the second press cancelled the pending close.
        QTest::qWait(300);
        QVERIFY(v->voice->pttActive());
        v->keyHeld = false;
        QTRY_VERIFY_WITH_TIMEOUT(!v->voice->pttActive(), 600);
        QTRY_COMPARE(local->micEnabled, std::optional<bool>(false));

        // Leaving cancels the pending release as well as the polling.
        v->keyHeld = true;
        QTRY_VERIFY(v->voice->pttActive());
        v->keyHeld = false;
        // Gives the poll time to notice the release, so that leave() meets a close that is already
        // pending.
        QTest::qWait(50);
        await(v->voice->leave());
        QVERIFY(!v->voice->pttActive());
        // Outlasts the 250 ms hold, so a timer that survived leaving would have fired by now.
        QTest::qWait(300);
        QVERIFY(!v->voice->pttActive());
    }

    void remoteVideo_data()
    {
        QTest::addColumn<bool>("stage");
        QTest::addColumn<bool>("appVisible");
        QTest::addColumn<bool>("dataSaver");
        QTest::addColumn<QString>("tileQuality"); // for "<boris>:cam"; empty: none
        QTest::addColumn<QString>("camera");      // "off" or the quality asked for
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("stranger");
        QTest::newRow("stage shown: high") << true << true << false << ""
                                           << "high"
                                           << "high"
                                           << "off";
        QTest::newRow("stage hidden in a server channel") << false << true << false << ""
                                                          << "off"
                                                          << "off"
                                                          << "off";
        QTest::newRow("window minimised") << true << false << false << ""
                                          << "off"
                                          << "off"
                                          << "off";
        // Tile requests are keyed by user and source, so asking for a low camera leaves the same
        // user's screen at high.
        QTest::newRow("tile asks for low") << true << true << false << "low"
                                           << "low"
                                           << "high"
                                           << "off";
        // With data saver on, cameras are limited to low and screens to medium, even when no tile
        // has asked for less.
        QTest::newRow("data saver caps") << true << true << true << ""
                                         << "low"
                                         << "medium"
                                         << "off";
        QTest::newRow("cap never raises") << true << true << true << "low"
                                          << "low"
                                          << "medium"
                                          << "off";
    }
    void remoteVideo()
    {
        QFETCH(bool, stage);
        QFETCH(bool, appVisible);
        QFETCH(bool, dataSaver);
        QFETCH(QString, tileQuality);
        QFETCH(QString, camera);
        QFETCH(QString, screen);
        QFETCH(QString, stranger);
        auto v = voice();
        QVERIFY(v);
        v->state().prefs().setVideoDataSaver(dataSaver);
        await(v->voice->join(v->channel(QStringLiteral("Голосовая"), m_service)));
        media::FakeRoom *room = v->engine.lastRoom();
        const QString borisId = QString::number(m_service.userId("boris"));
        media::FakeParticipant *boris = room->addRemote(borisId);
        media::FakePublication *cam = boris->add(TrackKind::video, TrackSource::camera);
        media::FakePublication *share = boris->add(TrackKind::video, TrackSource::screenShare);
        // This identity is not a user id, so its video must stay off in every row, even with the
        // stage shown.
        media::FakePublication *odd =
            room->addRemote(QStringLiteral("recorder"))->add(TrackKind::video, TrackSource::camera);
        v->voice->showStage(stage);
        v->voice->setAppVisible(appVisible);
        QMap<QString, VideoQuality> qualities;
        if (tileQuality == "low")
            qualities.insert(borisId + ":cam", VideoQuality::low);
        v->voice->setTileQualities(qualities);
        // The checks below do not wait, so this call has to apply the new state before it returns.
        v->voice->syncRemoteVideo();
        // Folds both settings into one word. Video that was never enabled counts as off, and
        // enabled video without a requested quality counts as high.
        const auto state = [](const media::FakePublication *p) -> QString {
            if (!p->enabled.value_or(false))
                return QStringLiteral("off");
            switch (p->quality.value_or(VideoQuality::high)) {
            case VideoQuality::low:
                return QStringLiteral("low");
            case VideoQuality::medium:
                return QStringLiteral("medium");
            case VideoQuality::high:
                return QStringLiteral("high");
            }
            return {};
        };
        QCOMPARE(state(cam), camera);
        QCOMPARE(state(share), screen);
        QCOMPARE(state(odd), stranger);
    }

    void tiles()
    {
        auto v = voice();
        QVERIFY(v);
        await(v->voice->join(v->channel(QStringLiteral("Голосовая"), m_service)));
        media::FakeRoom *room = v->engine.lastRoom();
        const qint64 me = v->state().me()->id;
        const qint64 boris = m_service.userId("boris");
        const qint64 vera = m_service.userId("vera");
        room->addRemote(QString::number(boris))->add(TrackKind::video, TrackSource::screenShare);
        media::FakeParticipant *veraP = room->addRemote(QString::number(vera));
        // A muted camera keeps its tile but loses the video, which is why this user appears below
        // without the video mark.
        veraP->add(TrackKind::video, TrackSource::camera)->isMuted = true;
        room->addRemote(QStringLiteral("bot"))->add(TrackKind::video, TrackSource::camera);
        await(v->voice->toggleCamera());
        QVERIFY(v->voice->cameraOn());

        // Turns each tile into one string, so that a single comparison covers order, track and
        // ownership.
        QStringList keys;
        for (const VoiceTile &tile : v->voice->tiles())
            keys << tile.key() + (tile.track ? "+video" : "") + (tile.isLocal ? "+local" : "");
        // Screens come first, then the user's own camera, then the others. The user who shares a
        // screen also has a camera tile without video, and the participant whose identity is not a
        // user id gets no tile.
        QCOMPARE(keys, (QStringList{QStringLiteral("%1:screen+video").arg(boris),
                                    QStringLiteral("%1:cam+video+local").arg(me),
                                    QStringLiteral("%1:cam").arg(boris),
                                    QStringLiteral("%1:cam").arg(vera)}));
        QVERIFY(v->voice->anyVideo());
    }

    // Sharing a screen: the preset is remembered, the capture follows the source, the sender is
    // pinned, a new share replaces the old one, and failures leave a true state behind.
    void screenShare()
    {
        auto v = voice();
        QVERIFY(v);
        const ShareQuality hd60 = ShareQuality::byName(QStringLiteral("hd60"), false);
        await(v->voice->startScreenShare(QStringLiteral("screen:0"), hd60));
        QVERIFY(!v->voice->screenSharing()); // no session: nothing happens

        await(v->voice->join(v->channel(QStringLiteral("Голосовая"), m_service)));
        media::FakeLocalParticipant *local = v->engine.lastRoom()->local();
        int changes = 0;
        // Connected after the join, so only signals caused by sharing are counted.
        connect(v->voice.get(), &VoiceController::changed, this, [&] { ++changes; });

        // 120 fps without a fast display: only the notice.
        await(v->voice->startScreenShare(QStringLiteral("screen:0"),
                                         ShareQuality::byName(QStringLiteral("hd120"), true)));
        QCOMPARE(v->mirror.notices,
                 QStringList{QStringLiteral("Для демонстрации 120 к/с нужен подключённый экран с "
                                            "частотой от 120 Гц")});
        QCOMPARE(changes, 0);
        // A refused share must not replace the remembered preset.
        QVERIFY(!v->mirror.prefs->shareQuality());

        // Unknown source size: the largest display.
        await(v->voice->startScreenShare(QStringLiteral("screen:0"), hd60));
        QVERIFY(v->voice->screenSharing());
        QVERIFY(v->voice->stageVisible());
        QVERIFY(changes > 0);
        QCOMPARE(v->mirror.prefs->shareQuality(), QStringLiteral("hd60"));
        QCOMPARE(local->screenCapture->width, 2560);
        QCOMPARE(local->screenCapture->fps, 60);
        QCOMPARE(local->screenPublish->codec, v->mirror.prefs->videoCodec());
        // The capture is 1440 lines high and the preset allows 1080, so the scale is 1440 / 1080,
        // about 1.33, which brings 2560x1440 down to 1920x1080.
        QCOMPARE(local->screenEncodings.last(),
                 (media::SenderEncoding{1440.0 / 1080, 60, 9'000'000}));
        // The limits are set on the last encoding only; the first one keeps no bitrate cap.
        QCOMPARE(local->screenEncodings.first().maxBitrate, std::nullopt);
        QVERIFY(v->voice->tiles().first().isScreen);

        // A new share with the window's own size replaces the first track.
        const int before = v->engine.calls.size();
        const ShareQuality text = ShareQuality::byName(QStringLiteral("text"), false);
        await(v->voice->startScreenShare(QStringLiteral("window:11"), text, QSize(1280, 800)));
        // The order is part of the check: the old track stops before the new one starts, and
        // tuning comes after that. The off call names no source, hence its double space.
        QCOMPARE(
            v->engine.calls.mid(before),
            (QStringList{"screen off  1280x720", "screen on window:11 1280x800", "tune sender"}));
        QCOMPARE(local->screenEncodings.last(),
                 (media::SenderEncoding{std::nullopt, 15, 4'000'000}));
        QVERIFY(v->voice->screenSharing());

        // The sender refusing its tuning does not stop the share.
        v->engine.tuneSender.mode = FakeStep::Mode::fail;
        await(v->voice->startScreenShare(QStringLiteral("screen:1"), hd60));
        QVERIFY(v->voice->screenSharing());
        // The single notice is still the 120 fps one from the start, so a failed tuning is silent.
        QCOMPARE(v->mirror.notices.size(), 1);

        // A restart that fails after the old share was stopped leaves nothing shared.
        v->engine.tuneSender.mode = FakeStep::Mode::pass;
        v->engine.screen.mode = FakeStep::Mode::fail;
        await(v->voice->startScreenShare(QStringLiteral("screen:1"), hd60));
        QVERIFY(!v->voice->screenSharing());
        QCOMPARE(v->mirror.notices.last(), QStringLiteral("Не удалось начать демонстрацию: сбой"));

        v->engine.screen.mode = FakeStep::Mode::pass;
        await(v->voice->startScreenShare(QStringLiteral("screen:1"), hd60));
        QVERIFY(v->voice->screenSharing());
        // Reset so that the count below covers only the signals from stopping.
        changes = 0;
        await(v->voice->stopScreenShare());
        QVERIFY(!v->voice->screenSharing());
        QVERIFY(changes >= 1);
        // The list is not empty after the share ends, because the user's own tile remains; taking
        // first() relies on that.
        QVERIFY(!v->voice->tiles().first().isScreen);
    }

    // With the diagnostics switch the first server's first voice channel is joined once the
    // store is ready, and the others see it through the service.
    void autojoin()
    {
        // A second signed-in store, used to see the join as another member would.
        Mirror other;
        QVERIFY(other.open(m_service, QStringLiteral("boris")));
        // Built directly because the voice() helper opens without the autojoin setting.
        Voice v;
        QVERIFY(v.open(m_service, QStringLiteral("1")));
        v.state().onEvent(eventOf("sparkles")); // any change of the store
        QTRY_COMPARE(v.voice->phase(), VoicePhase::connected);
        const GuildPtr first = v.state().guilds().first();
        QCOMPARE(v.voice->channel()->guildId, first->id);
        QCOMPARE(v.voice->channel()->kind, ChannelKind::voice);
        const qint64 me = v.state().me()->id;
        QTRY_VERIFY(other.state->guildById(first->id) &&
                    other.state->guildById(first->id)->voiceStates.count(me));
        await(v.voice->leave());
        QTRY_VERIFY(!other.state->guildById(first->id)->voiceStates.count(me));
        // Only once: later changes do not join again.
        v.state().onEvent(eventOf("sparkles"));
        // Nothing is expected here, so there is no state to poll for; the wait gives an unwanted
        // second join time to start.
        QTest::qWait(100);
        QCOMPARE(v.voice->phase(), VoicePhase::idle);
    }

    void eventsFromTheService()
    {
        auto v = voice();
        QVERIFY(v);
        const Channel lounge = v->channel(QStringLiteral("Голосовая"), m_service);
        await(v->voice->join(lounge));
        // Drops the sound of the user's own join, so the lists below hold only what others cause.
        v->mirror.desktop.clear();
        const QString grisha = m_service.token(QStringLiteral("grisha"));
        // The other member is just a raw socket with hand-written messages, so the sounds come
        // from events the service relays.
        auto events = m_service.socket(grisha);
        QVERIFY(events);
        events->socket.sendTextMessage(
            QStringLiteral(R"({"type":"voice_join","channelId":%1})").arg(lounge.id));
        QTRY_COMPARE(v->sounds(), QStringList{"user_join"});
        events->socket.sendTextMessage(QStringLiteral(R"({"type":"voice_leave"})"));
        QTRY_COMPARE(v->sounds(), (QStringList{"user_join", "user_leave"}));

        // The channel deleted under the user ends the session.
        v->state().onEvent(
            eventOf("channel_delete", {{"guildId", lounge.guildId}, {"channelId", lounge.id}}));
        QTRY_COMPARE(v->voice->phase(), VoicePhase::idle);
        QVERIFY(v->mirror.notices.contains(QStringLiteral("Голосовой канал был удалён")));
    }
};

// Runs on QCoreApplication: timers and sockets have an event loop, but no display is needed and
// nothing here may create a window.
QTEST_GUILESS_MAIN(TestVoiceController)
#include "tst_voice_controller.moc"
